#pragma once

#include <atomic>
#include <chrono>
#include <optional>

// Paces the attempts to reach a server again after it went away: waits that
// double from a quarter second, for as long as the window lasts from the
// first failure, and no longer once the run has been asked to stop.
class ReconnectBackoff {
public:
    ReconnectBackoff(std::chrono::milliseconds window, const std::atomic<bool>* cancelled);

    // Waits before the next attempt; false when there is to be none. The
    // first call, right after the first failure, starts the window: an
    // attempt that failed only at its time-out has not used it up.
    bool wait();
    // Whether the run's stop request ended the waiting.
    bool cancelled() const { return cancelled_ != nullptr && cancelled_->load(); }

private:
    const std::chrono::milliseconds window_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    const std::atomic<bool>* cancelled_;
    std::chrono::milliseconds delay_{250};
};

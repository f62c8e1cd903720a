/*
 * Fixes the deadline on the first wait. Each later wait sleeps 250, 500, 1000 ms and so on, cut
 * short at the deadline, in slices of at most 50 ms so that a stop request is noticed within one
 * slice.
 */
#include "directory/reconnect_backoff.h"

#include <algorithm>
#include <thread>

ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds window,
                                   const std::atomic<bool>* cancelled)
    : window_(window), cancelled_(cancelled) {}

bool ReconnectBackoff::wait() {
    using namespace std::chrono;
    if (!deadline_) {
        deadline_ = steady_clock::now() + window_;
    }
    const auto wakeUp = std::min(steady_clock::now() + delay_, *deadline_);
    while (steady_clock::now() < wakeUp) {
        if (cancelled()) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<steady_clock::duration>(milliseconds(50), wakeUp - steady_clock::now()));
    }
    delay_ *= 2;
    // Doubling happens even on the last wait; false also comes back when the clipped wait reached
    // the deadline.
    return !cancelled() && steady_clock::now() < *deadline_;
}

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Bounds blocking calls on one socket. libldap has time-outs for connecting
// and for awaiting results, but waits for a TLS handshake without any; a
// server that accepts and then stays silent would hold the run for ever.
// While armed, the watchdog shuts the socket down at the deadline, so the
// blocked call returns with an error.
class CallWatchdog {
public:
    explicit CallWatchdog(std::chrono::milliseconds limit);
    CallWatchdog(const CallWatchdog&) = delete;
    CallWatchdog& operator=(const CallWatchdog&) = delete;
    ~CallWatchdog();

    void watchSocket(int fd);
    void forgetSocket();

    // Watches the calls made during its lifetime.
    class Armed {
    public:
        explicit Armed(CallWatchdog& watchdog);
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;
        ~Armed();

    private:
        CallWatchdog& watchdog_;
    };

    // Starts the armed call's deadline again: a call that awaits several
    // answers gives each the full time.
    void extend();

    // Whether the deadline passed since the last arming.
    bool fired() const;

private:
    void arm();
    void disarm();
    void watch();

    const std::chrono::milliseconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    bool armed_ = false;
    bool fired_ = false;
    bool stopping_ = false;
    bool idle_ = false; // the thread waits for an arming, with no deadline
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

#include "directory/call_watchdog.h"

#include <sys/socket.h>

CallWatchdog::CallWatchdog(std::chrono::milliseconds limit) : limit_(limit) {}

CallWatchdog::~CallWatchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CallWatchdog::watchSocket(int fd) {
    std::lock_guard lock(mutex_);
    fd_ = fd;
}

void CallWatchdog::forgetSocket() {
    // Holding the lock here keeps the watchdog from shutting down a
    // descriptor number that is about to be closed and reused.
    std::lock_guard lock(mutex_);
    fd_ = -1;
}

bool CallWatchdog::fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

void CallWatchdog::arm() {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
        fired_ = false;
        deadline_ = std::chrono::steady_clock::now() + limit_;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { watch(); });
        }
        wake = idle_;
    }
    if (wake) {
        changed_.notify_all();
    }
}

void CallWatchdog::extend() {
    // A later deadline needs no wake: the watching thread sleeps on to it.
    std::lock_guard lock(mutex_);
    if (armed_) {
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }
}

void CallWatchdog::disarm() {
    std::lock_guard lock(mutex_);
    armed_ = false;
}

void CallWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            idle_ = true;
            changed_.wait(lock);
            idle_ = false;
            continue;
        }
        // Sleeps to the deadline of the call armed when it began. A call
        // armed meanwhile has a later deadline and does not wake it (a wake
        // per call would cost every call a switch of threads): the next
        // turn sleeps on to that one.
        changed_.wait_until(lock, deadline_);
        if (armed_ && std::chrono::steady_clock::now() >= deadline_) {
            if (fd_ >= 0) {
                ::shutdown(fd_, SHUT_RDWR);
            }
            fired_ = true;
            armed_ = false;
        }
    }
}

CallWatchdog::Armed::Armed(CallWatchdog& watchdog) : watchdog_(watchdog) {
    watchdog_.arm();
}

CallWatchdog::Armed::~Armed() {
    watchdog_.disarm();
}

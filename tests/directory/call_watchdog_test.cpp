#include "directory/call_watchdog.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class CallWatchdogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0); }
    void TearDown() override {
        ::close(sockets_[0]);
        ::close(sockets_[1]);
    }
    // Blocks until the peer writes or the socket is shut down.
    void blockingRead() {
        char byte = 0;
        [[maybe_unused]] const auto ignored = ::read(sockets_[0], &byte, 1);
    }

    int sockets_[2] = {-1, -1};
};

// Many short calls, together longer than the limit, must not trip it: each
// call has its own deadline, though the watchdog is not woken for each one.
// A call that then hangs is cut off at its own deadline, not later.
TEST_F(CallWatchdogTest, EachCallHasItsOwnDeadline) {
    constexpr auto Limit = 300ms;
    CallWatchdog watchdog(Limit);
    watchdog.watchSocket(sockets_[0]);
    const auto shortCallsEnd = Clock::now() + 2 * Limit;
    while (Clock::now() < shortCallsEnd) {
        const CallWatchdog::Armed call(watchdog);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(watchdog.fired());

    const auto start = Clock::now();
    {
        const CallWatchdog::Armed call(watchdog);
        blockingRead();
    }
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(watchdog.fired());
    EXPECT_GE(waited, Limit - 20ms);
    EXPECT_LT(waited, Limit + 1s);
}

// An idle stretch longer than the limit between calls trips nothing either.
TEST_F(CallWatchdogTest, IdleTimeBetweenCallsIsNotCounted) {
    CallWatchdog watchdog(100ms);
    watchdog.watchSocket(sockets_[0]);
    { const CallWatchdog::Armed call(watchdog); }
    std::this_thread::sleep_for(250ms);
    {
        const CallWatchdog::Armed call(watchdog);
        ASSERT_EQ(::write(sockets_[1], "x", 1), 1);
        blockingRead(); // answered at once
    }
    EXPECT_FALSE(watchdog.fired());
}

// One call awaiting many answers (a batch of reads) gives each the full
// time when it extends the deadline: together they may take longer.
TEST_F(CallWatchdogTest, ACallThatExtendsItsDeadlineGivesEachAnswerTheFullTime) {
    CallWatchdog watchdog(150ms);
    watchdog.watchSocket(sockets_[0]);
    {
        const CallWatchdog::Armed call(watchdog);
        for (int answer = 0; answer < 4; ++answer) {
            watchdog.extend();
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_FALSE(watchdog.fired());
}

} // namespace

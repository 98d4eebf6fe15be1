#pragma once

// The window's timer wrapper: the Enabled rules the handlers rely on, one
// suite run on each platform's timer. A platform's test instantiates it with
// one row, its TimerPlatform:
//   INSTANTIATE_TEST_SUITE_P(Shared, FormTimerTest, ::testing::Values(row), PlatformName);
//
// The intervals are long against scheduling noise (also under sanitizers and
// wine): each check has at least 100 ms either side of the bound it tests.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kt17::test::contract {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A platform's timer as the suite drives it.
class TimerUnderTest {
public:
    virtual ~TimerUnderTest() = default;
    virtual void setHandler(std::function<void()> handler) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
};

// Any timer with the wrapper's calls, as a TimerUnderTest.
template <typename Timer>
class TimerOf final : public TimerUnderTest {
public:
    TimerOf(int intervalMs, bool enabled) : timer_(intervalMs, enabled) {}
    void setHandler(std::function<void()> handler) override { timer_.setHandler(std::move(handler)); }
    void setEnabled(bool enabled) override { timer_.setEnabled(enabled); }
    bool enabled() const override { return timer_.enabled(); }

private:
    Timer timer_;
};

struct TimerPlatform {
    const char* name;  // the row's name
    std::function<std::unique_ptr<TimerUnderTest>(int intervalMs, bool enabled)> make;
    std::function<void(std::chrono::milliseconds)> runFor;
    std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)> runUntil;
    // How much earlier than its interval a freshly started timer may tick.
    double startSlackMs;
};

class FormTimerTest : public ::testing::TestWithParam<TimerPlatform> {
protected:
    void SetUp() override {
        start = Clock::now();
        timer->setHandler([this] { tickTimes.push_back(MsSince(start)); });
    }
    static const TimerPlatform& platform() { return GetParam(); }

    Clock::time_point start;
    std::unique_ptr<TimerUnderTest> timer = platform().make(300, false);
    std::vector<double> tickTimes;
};

TEST_P(FormTimerTest, EnablingARunningTimerDoesNotRestartItsInterval) {
    using namespace std::chrono_literals;
    timer->setEnabled(true);
    platform().runFor(150ms);
    const double reenabledAt = MsSince(start);
    timer->setEnabled(true);
    ASSERT_TRUE(platform().runUntil([&] { return !tickTimes.empty(); }, 2s));
    EXPECT_LT(tickTimes.front(), reenabledAt + 300 - 50);  // a restart would tick later
}

TEST_P(FormTimerTest, EnablingAStoppedTimerStartsItsIntervalFromThatMoment) {
    using namespace std::chrono_literals;
    timer->setEnabled(true);
    platform().runFor(150ms);
    timer->setEnabled(false);
    platform().runFor(250ms);  // the old tick would have fallen due here
    EXPECT_TRUE(tickTimes.empty());
    const double enabledAt = MsSince(start);
    timer->setEnabled(true);
    ASSERT_TRUE(platform().runUntil([&] { return !tickTimes.empty(); }, 2s));
    EXPECT_GE(tickTimes.front(), enabledAt + 300 - platform().startSlackMs);
}

TEST_P(FormTimerTest, AStoppedTimerDropsATickThatFellDueBeforeTheStop) {
    using namespace std::chrono_literals;
    const auto fast = platform().make(1, true);
    int ticks = 0;
    fast->setHandler([&] { ++ticks; });
    std::this_thread::sleep_for(30ms);  // due, but no event handled meanwhile
    fast->setEnabled(false);
    platform().runFor(50ms);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(fast->enabled());
}

TEST_P(FormTimerTest, AHandlerStoppingAnotherDueTimerKeepsThatOneSilent) {
    using namespace std::chrono_literals;
    const auto first = platform().make(1, true);
    const auto second = platform().make(1, true);
    int secondTicks = 0;
    first->setHandler([&] { second->setEnabled(false); });
    second->setHandler([&] { ++secondTicks; });
    std::this_thread::sleep_for(20ms);  // both due in the same pass
    platform().runFor(50ms);
    // The second's tick may come first in that pass; after the first's
    // handler ran, it never ticks again.
    const int afterStop = secondTicks;
    EXPECT_LE(afterStop, 1);
    platform().runFor(50ms);
    EXPECT_EQ(secondTicks, afterStop);
}

TEST_P(FormTimerTest, AThrowingHandlerKeepsTheTimerRunning) {
    using namespace std::chrono_literals;
    const auto fast = platform().make(1, true);
    int ticks = 0;
    fast->setHandler([&] {
        ++ticks;
        throw std::runtime_error("no active device");
    });
    EXPECT_TRUE(platform().runUntil([&] { return ticks >= 3; }, 2s));
    EXPECT_TRUE(fast->enabled());
}

// Names a row by its platform.
inline std::string PlatformName(const ::testing::TestParamInfo<TimerPlatform>& row) {
    return row.param.name;
}

}  // namespace kt17::test::contract

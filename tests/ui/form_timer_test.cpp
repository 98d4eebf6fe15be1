#include <thread>

#include <gtest/gtest.h>
#include <QElapsedTimer>

#include "tests/support/qt_test_app.h"
#include "ui/qt/form_timer.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

// The intervals are long against scheduling noise (also under sanitizers):
// each check has at least 100 ms either side of the bound it tests.
class FormTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.start();
        timer.setHandler([this] { tickTimes.push_back(clock.elapsed()); });
    }

    QElapsedTimer clock;
    FormTimer timer{300, false};
    std::vector<qint64> tickTimes;
};

TEST_F(FormTimerTest, EnablingARunningTimerDoesNotRestartItsInterval) {
    timer.setEnabled(true);
    test::ProcessEventsFor(150ms);
    const qint64 reenabledAt = clock.elapsed();
    timer.setEnabled(true);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !tickTimes.empty(); }, 2s));
    EXPECT_LT(tickTimes.front(), reenabledAt + 300 - 50);  // a restart would tick later
}

TEST_F(FormTimerTest, EnablingAStoppedTimerStartsItsIntervalFromThatMoment) {
    timer.setEnabled(true);
    test::ProcessEventsFor(150ms);
    timer.setEnabled(false);
    test::ProcessEventsFor(250ms);  // the old tick would have fallen due here
    EXPECT_TRUE(tickTimes.empty());
    const qint64 enabledAt = clock.elapsed();
    timer.setEnabled(true);
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !tickTimes.empty(); }, 2s));
    EXPECT_GE(tickTimes.front(), enabledAt + 300 - 20);
}

TEST_F(FormTimerTest, AStoppedTimerDropsATickThatFellDueBeforeTheStop) {
    FormTimer fast(1, true);
    int ticks = 0;
    fast.setHandler([&] { ++ticks; });
    std::this_thread::sleep_for(30ms);  // due, but no event handled meanwhile
    fast.setEnabled(false);
    test::ProcessEventsFor(50ms);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(fast.enabled());
}

TEST_F(FormTimerTest, AHandlerStoppingAnotherDueTimerKeepsThatOneSilent) {
    FormTimer first(1, true);
    FormTimer second(1, true);
    int secondTicks = 0;
    first.setHandler([&] { second.setEnabled(false); });
    second.setHandler([&] { ++secondTicks; });
    std::this_thread::sleep_for(20ms);  // both due in the same pass
    test::ProcessEventsFor(50ms);
    // Qt may hand out the second's tick first in that pass; after the first's
    // handler ran, it never ticks again.
    const int afterStop = secondTicks;
    EXPECT_LE(afterStop, 1);
    test::ProcessEventsFor(50ms);
    EXPECT_EQ(secondTicks, afterStop);
}

TEST_F(FormTimerTest, AThrowingHandlerKeepsTheTimerRunning) {
    FormTimer fast(1, true);
    int ticks = 0;
    fast.setHandler([&] {
        ++ticks;
        throw std::runtime_error("no active device");
    });
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return ticks >= 3; }, 2s));
    EXPECT_TRUE(fast.enabled());
}

}  // namespace
}  // namespace kt17

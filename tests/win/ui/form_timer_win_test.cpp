// The window's timers: the Enabled rules the handlers rely on (those both
// platforms share in tests/contract), and a 1 ms interval that really is
// one, also inside a message box's modal loop.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/contract/form_timer_contract.h"
#include "tests/win/ui/box_watcher_win.h"
#include "tests/win/ui/pump_win.h"
#include "ui/ui_event_loop.h"
#include "ui/win/form_timer.h"
#include "ui/win/message_boxes.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
using contract::Clock;
using contract::MsSince;

// The intervals are long against scheduling noise under wine: each check has
// at least 100 ms either side of the bound it tests.
class FormTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        start = Clock::now();
        timer.setHandler([this] { tickTimes.push_back(MsSince(start)); });
    }

    Clock::time_point start;
    FormTimer timer{300, false};
    std::vector<double> tickTimes;
};

// Ticks do not drift by the time it takes to handle them: ten ticks of a
// handler that takes 40 ms span ten intervals, not ten intervals and ten
// handlers (1000 ms against 1400; the bounds leave 200 ms to a busy machine).
TEST_F(FormTimerTest, ARunningTimerKeepsItsBeat) {
    FormTimer beat(100, true);
    std::vector<double> times;
    beat.setHandler([&] {
        times.push_back(MsSince(start));
        std::this_thread::sleep_for(40ms);
    });
    ASSERT_TRUE(PumpUntil([&] { return times.size() >= 11; }, 5s));
    EXPECT_GT(times[10] - times[0], 950.0);
    EXPECT_LT(times[10] - times[0], 1200.0);
}

TEST_F(FormTimerTest, ATickPostedBeforeAStopAndStartIsNotTakenForTheNewInterval) {
    timer.setEnabled(true);
    std::this_thread::sleep_for(350ms);  // a tick is posted and waits
    timer.setEnabled(false);
    const double enabledAt = MsSince(start);
    timer.setEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !tickTimes.empty(); }, 2s));
    EXPECT_GE(tickTimes.front(), enabledAt + 300 - 1);
}

TEST_F(FormTimerTest, ATickWaitingToBeHandledIsNeverDoubled) {
    FormTimer fast(1, true);
    int ticks = 0;
    fast.setHandler([&] {
        ++ticks;
        std::this_thread::sleep_for(50ms);  // fifty intervals pass inside the handler
    });
    PumpUntil([&] { return ticks >= 3; }, 2s);
    EXPECT_GE(ticks, 3);
    // Each handler run is followed by at most one folded tick, not fifty.
    MSG waiting;
    int queued = 0;
    while (PeekMessageW(&waiting, nullptr, WM_APP, WM_APP + 16, PM_REMOVE)) ++queued;
    EXPECT_LE(queued, 1);
}

// The block writer's chain: the handler stops its 1 ms timer and starts it
// again at its end, so each link is one interval plus the handler. Prints
// the figure; the bound only catches the system's 10 ms window timer.
TEST(FormTimerChain, A1msTimerReArmedFromItsTickTicksEveryMillisecond) {
    constexpr int kLinks = 500;
    FormTimer chain(1, false);
    int links = 0;
    chain.setHandler([&] {
        chain.setEnabled(false);
        if (++links < kLinks) chain.setEnabled(true);
    });
    const auto start = Clock::now();
    chain.setEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return links >= kLinks; }, 30s));
    const double perLink = MsSince(start) / kLinks;
    std::printf("1 ms timer re-armed from its tick: %.3f ms per link over %d links\n", perLink, kLinks);
    EXPECT_GE(perLink, 0.95);
    EXPECT_LT(perLink, 8.0);  // the system's timer would give 10 and more
}

// The loop runs due ticks itself, yet looks at its queue between any two of
// them: a chain of ticks never holds up a posted call (a device event, say).
TEST(FormTimerChain, LeavesRoomForPostedCallsBetweenTicks) {
    UiEventLoop loop;
    FormTimer chain(1, false);
    int links = 0;
    std::vector<int> ranAtLink;
    chain.setHandler([&] {
        chain.setEnabled(false);
        ++links;
        if (links % 10 == 0) loop.post([&] { ranAtLink.push_back(links); });
        if (links < 200) chain.setEnabled(true);
    });
    chain.setEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return links >= 200 && ranAtLink.size() == 20; }, 10s));
    // Each call runs within a few links of being posted. Not always at the
    // next one: a tick message the waiter thread posted for a tick the loop
    // then ran itself may stand before the call in the queue, and runs the
    // next link when that has fallen due.
    for (std::size_t i = 0; i < ranAtLink.size(); ++i) {
        EXPECT_LE(ranAtLink[i], static_cast<int>(i + 1) * 10 + 3) << "call " << i;
    }
}

// A box opened in a handler runs its own loop; the 1 ms timer goes on
// ticking inside it from its posted messages. Prints the median interval
// there; the bound only asks that it ticks on at all.
TEST(FormTimerChain, KeepsTickingInsideAMessageBox) {
    BoxWatcher watcher(300ms);
    NativeMessageBoxes boxes;
    FormTimer chain(1, false);
    bool boxOpen = false;
    std::vector<double> insideBox;
    const auto start = Clock::now();
    chain.setHandler([&] {
        chain.setEnabled(false);
        if (boxOpen) insideBox.push_back(MsSince(start));
        chain.setEnabled(true);
    });
    chain.setEnabled(true);
    PumpFor(20ms);
    boxOpen = true;
    boxes.show("Сбой записи 1 ", "", BoxIcon::None);
    boxOpen = false;
    ASSERT_EQ(watcher.count(), 1u);
    ASSERT_GE(insideBox.size(), 20u);
    std::vector<double> intervals;
    for (std::size_t i = 1; i < insideBox.size(); ++i) intervals.push_back(insideBox[i] - insideBox[i - 1]);
    std::sort(intervals.begin(), intervals.end());
    std::printf("inside a message box: %zu ticks of the 1 ms timer, median interval %.3f ms\n", insideBox.size(),
                intervals[intervals.size() / 2]);
}

}  // namespace
}  // namespace kt17::test

namespace kt17::test::contract {
namespace {

// The Win32 timer under the shared Enabled rules: a fresh interval's tick is
// never early by more than the clock's millisecond.
const TimerPlatform kWin32Timers{
    "Win32",
    [](int intervalMs, bool enabled) { return std::make_unique<TimerOf<FormTimer>>(intervalMs, enabled); },
    [](std::chrono::milliseconds duration) { PumpFor(duration); },
    [](const std::function<bool()>& done, std::chrono::milliseconds limit) { return PumpUntil(done, limit); },
    1,
};

INSTANTIATE_TEST_SUITE_P(Shared, FormTimerTest, ::testing::Values(kWin32Timers), PlatformName);

}  // namespace
}  // namespace kt17::test::contract

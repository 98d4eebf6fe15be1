// The update's handlers behind the gate, with "Ошибка записи" boxes whose own
// event loop delivers ticks, clicks and device events while a handler is
// still running.

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "firmware/handler_gate.h"
#include "sim/manual_event_loop.h"
#include "tests/firmware/update_rig.h"

namespace kt17::test {
namespace {

using Tick = HandlerGate::Tick;

struct GatedUpdate : ::testing::Test {
    UpdateRig rig;
    sim::ManualEventLoop loop;
    HandlerGate gate{rig.update, rig.view.timer2, rig.view.timer3, loop};

    // The state-cell write with this value never sees its echo: the exchange
    // ends with the box.
    void failMarkWith(std::uint8_t value) {
        rig.line.beforeSet = [this, value, done = false](const Frame& f) mutable {
            if (!done && f[report::Code] == cmdWriteCells && f[report::Data] == value) {
                rig.instrument.echoWrongData(4);
                done = true;
            }
            return true;
        };
    }
    std::size_t blocks() const { return rig.sent(cmdWriteBlock).size(); }
    std::size_t errorBoxes() const {
        return static_cast<std::size_t>(std::count_if(
            rig.boxes.shown.begin(), rig.boxes.shown.end(),
            [](const auto& box) { return box.text == "Ошибка записи"; }));
    }
    // Runs the rest of the update as the window would: every tick through
    // the gate, posted ticks after the timers' own.
    void runThroughGate() {
        for (int guard = 0; guard < 10000; ++guard) {
            if (loop.runPending() > 0) {
                continue;
            } else if (rig.view.timer2.enabled()) {
                gate.Timer2Timer();
            } else if (rig.view.timer3.enabled()) {
                gate.Timer3Timer();
            } else {
                return;
            }
        }
        ADD_FAILURE() << "the update never ended";
    }
};

TEST_F(GatedUpdate, TicksDuringTheClicksBoxAreDeferredOnceAndClicksDropped) {
    failMarkWith(kFirmwareUpdating);
    std::size_t blocksInBox = 99;
    rig.boxes.onShow = [&] {
        ASSERT_TRUE(rig.view.timer2.enabled());  // armed before the erase
        gate.Timer2Timer();
        gate.Timer2Timer();
        gate.B1Click();
        blocksInBox = blocks();
    };
    gate.B1Click();

    EXPECT_EQ(errorBoxes(), 1u);
    EXPECT_EQ(blocksInBox, 0u);
    EXPECT_EQ(rig.instrument.erases(), 1);  // the click in the box did not run
    ASSERT_EQ(loop.queued(), 1u);  // one tick of Timer2: it writes the first block
    EXPECT_FALSE(gate.running());

    EXPECT_EQ(loop.runPending(), 1);
    EXPECT_EQ(blocks(), 1u);
    gate.runPosted(Tick::Timer2);  // a second delivery of the same tick
    EXPECT_EQ(blocks(), 1u);

    runThroughGate();
    EXPECT_TRUE(std::ranges::equal(FirmwareImage(), rig.applicationFlash()));
    EXPECT_EQ(blocks(), 6656u);
    EXPECT_EQ(rig.view.log.back(), "Прошивка успешно");
}

TEST_F(GatedUpdate, TheTimersOwnTickSupersedesAPostedOne) {
    failMarkWith(kFirmwareUpdating);
    rig.boxes.onShow = [&] { gate.Timer2Timer(); };
    gate.B1Click();
    ASSERT_EQ(loop.queued(), 1u);

    gate.Timer2Timer();
    EXPECT_EQ(blocks(), 1u);
    loop.runPending();
    EXPECT_EQ(blocks(), 1u);
}

TEST_F(GatedUpdate, ADeferredTickStillQueuedWhenTheGateGoesIsDropped) {
    failMarkWith(kFirmwareUpdating);
    auto own = std::make_unique<HandlerGate>(rig.update, rig.view.timer2, rig.view.timer3, loop);
    rig.boxes.onShow = [&] { own->Timer2Timer(); };
    own->B1Click();
    ASSERT_EQ(loop.queued(), 1u);
    own.reset();
    EXPECT_EQ(loop.runPending(), 1);  // ran, and reached nothing
    EXPECT_EQ(blocks(), 0u);
}

TEST_F(GatedUpdate, ATickDuringTheFinishingBoxIsDroppedOnceItsTimerStops) {
    failMarkWith(kFirmwareValid);
    int finishesInBox = 0;
    rig.boxes.onShow = [&] {
        ASSERT_TRUE(rig.view.timer3.enabled());
        gate.Timer3Timer();
        gate.Timer2Timer();  // stopped: never runs
        const auto writes = rig.stateCellWrites();
        finishesInBox = static_cast<int>(std::count(writes.begin(), writes.end(), kFirmwareValid));
    };
    gate.B1Click();
    runThroughGate();

    EXPECT_EQ(errorBoxes(), 1u);
    // One finishing call: its four sends, none from a second entry.
    EXPECT_EQ(finishesInBox, 4);
    const auto writes = rig.stateCellWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), kFirmwareValid), 4);
    EXPECT_EQ(loop.queued(), 0u);
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_EQ(blocks(), 6656u);
}

TEST_F(GatedUpdate, ARemovalInsideTheBoxCancelsTheDeferredTick) {
    failMarkWith(kFirmwareUpdating);
    rig.boxes.onShow = [&] {
        gate.Timer2Timer();
        rig.pullOut();
    };
    gate.B1Click();

    EXPECT_EQ(loop.queued(), 0u);
    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_EQ(rig.view.pr1Position, 0);
    EXPECT_EQ(blocks(), 0u);
}

TEST_F(GatedUpdate, AStoppedTimersTickNeverRuns) {
    gate.Timer2Timer();
    gate.Timer3Timer();
    EXPECT_TRUE(rig.instrument.received().empty());
    EXPECT_TRUE(rig.view.timer1.enabled());
}

}  // namespace
}  // namespace kt17::test

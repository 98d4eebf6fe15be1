// What the update tells its observer (the service record): one start before
// the erase and one end, however the attempt ends, and nothing per block.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/firmware/update_rig.h"

namespace kt17::test {
namespace {

// Keeps what it hears, in order.
struct HeardObserver final : UpdateObserver {
    // One list for both kinds of call, so a test can check their order and number, which starts
    // and ends kept apart would not show.
    std::vector<std::string> calls;
    std::vector<InstrumentReadings> starts;
    std::vector<UpdateEnd> ends;
    // Runs inside started(), while the update is still in its click handler, so a test can read
    // the instrument's state at that very moment. Left empty, it is skipped.
    std::function<void()> atStart;

    // Being noexcept, this ends the program if atStart throws; a hook set here must not let an
    // exception out.
    void started(const InstrumentReadings& before) noexcept override {
        calls.push_back("started");
        starts.push_back(before);
        if (atStart) atStart();
    }
    void ended(const UpdateEnd& end) noexcept override {
        calls.push_back("ended");
        ends.push_back(end);
    }
};

struct Ending {
    const char* name;
    // Clicks and drives the update to where it ends; other is a second
    // instrument, not yet plugged in.
    std::function<void(UpdateRig&, sim::DirectDevice& other)> run;
    UpdateOutcome outcome;
    int blocks;
    // The rows that end as BrokenOff name their reason; the others expect None.
    BreakReason reason = BreakReason::None;
    std::optional<std::int32_t> failedAddress = std::nullopt;
};

void ClickAndRun(UpdateRig& rig) {
    rig.update.B1Click();
    rig.runTimers();
}

// Gives ClickAndRun the two-argument form that Ending::run needs, for a row with no second
// instrument.
void ClickAndRunAlone(UpdateRig& rig, sim::DirectDevice&) { ClickAndRun(rig); }

// Only installs the hook, replacing any earlier beforeTick, so it must come before the run. The
// condition is asked before a tick, which places the removal between two ticks and never inside an
// exchange. The flag is shared because the lambda outlives this call and copies of a std::function
// must see the same one.
void PullOutWhen(UpdateRig& rig, std::function<bool()> when) {
    auto pulled = std::make_shared<bool>(false);
    rig.beforeTick = [&rig, pulled, when] {
        if (!*pulled && when()) {
            *pulled = true;
            // The flag is already set here, so a condition that stays true cannot pull the
            // instrument out twice.
            rig.pullOut();
        }
    };
}

class AttemptEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(AttemptEnd, IsToldOnceAfterTheStartWithItsBlocks) {
    const Ending& row = GetParam();
    // Declared before the rig, which is given its address, so that it is destroyed after the rig.
    HeardObserver heard;
    UpdateRig rig(FirmwareImage(), &heard);
    sim::SimInstrument otherInstrument;
    sim::DirectDevice other{otherInstrument};
    // -1 tells a start that was never heard from one heard with 0 erases.
    int erasesAtStart = -1;
    heard.atStart = [&] { erasesAtStart = rig.instrument.erases(); };

    row.run(rig, other);

    // Must stop the test on a mismatch, since ends[0] is read below.
    ASSERT_EQ(heard.calls, (std::vector<std::string>{"started", "ended"}));
    EXPECT_EQ(erasesAtStart, 0);
    const UpdateEnd& end = heard.ends[0];
    EXPECT_EQ(end.outcome, row.outcome);
    EXPECT_EQ(end.reason, row.reason);
    EXPECT_EQ(end.blocksWritten, row.blocks);
    EXPECT_EQ(end.failedAddress, row.failedAddress);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, AttemptEnd,
    ::testing::Values(
        Ending{"Flashed", ClickAndRunAlone, UpdateOutcome::Success, 6656},
        Ending{"EraseNotConfirmed",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   rig.instrument.failErase(true);
                   ClickAndRun(rig);
               },
               UpdateOutcome::EraseFailed, 0},
        Ending{"WrongSumAtBlock3000",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   // The hook acts once 2999 blocks are in, so the wrong sum meets the next one,
                   // index 2999 counting from 0. Its address is 0x6000 + 2999 * 16 = 0x11B70, and
                   // it is not counted as written.
                   rig.instrument.onBlockWritten([&rig](int blocks) {
                       if (blocks == 2999) rig.instrument.answerWrongSum(1);
                   });
                   ClickAndRun(rig);
               },
               UpdateOutcome::BlockFailed, 2999, BreakReason::None, 0x6000 + 2999 * 16},
        Ending{"WriteBitsNotSet",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   rig.instrument.optionByte = 0x00;
                   ClickAndRun(rig);
               },
               UpdateOutcome::BrokenOff, 0, BreakReason::WriteBitsNotSet},
        Ending{"PulledOutAfterBlock3000",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   // Asked before each tick, the count is seen at exactly 3000 before block 3001
                   // can be sent.
                   PullOutWhen(rig, [&rig] { return rig.instrument.blocksWritten() == 3000; });
                   ClickAndRun(rig);
               },
               UpdateOutcome::Removed, 3000},
        Ending{"PulledOutBeforeTheFinish",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   // Timer3 is armed only after the last block, so all 6656 are written, yet the
                   // finishing tick has not run and the end is a removal, not a success.
                   PullOutWhen(rig, [&rig] { return rig.view.timer3.enabled(); });
                   ClickAndRun(rig);
               },
               UpdateOutcome::Removed, 6656},
        Ending{"DroppedByAnInputReport",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   rig.update.B1Click();
                   for (int i = 0; i < 10; ++i) rig.update.Timer2Timer();
                   rig.discovery.HIDDeviceData(rig.device);
                   // With the attempt already over, running what timers remain would bring out a
                   // second end.
                   rig.runTimers();
               },
               UpdateOutcome::Removed, 10},
        Ending{"AnotherInstrumentTakesOver",
               [](UpdateRig& rig, sim::DirectDevice& other) {
                   rig.update.B1Click();
                   for (int i = 0; i < 50; ++i) rig.update.Timer2Timer();
                   // The scan in HIDDeviceChange goes through this list, so the other instrument
                   // has to be in it first; the arrival alone does not end the update.
                   rig.controller.devices.push_back(&other);
                   rig.discovery.HIDArrival(other);
                   rig.discovery.HIDDeviceChange();
                   rig.runTimers();
               },
               UpdateOutcome::BrokenOff, 50, BreakReason::OtherInstrument},
        Ending{"WindowClosed",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   rig.update.B1Click();
                   for (int i = 0; i < 100; ++i) rig.update.Timer2Timer();
                   rig.update.onWindowClosing();
               },
               UpdateOutcome::BrokenOff, 100, BreakReason::WindowClosed},
        Ending{"FinalMarkNotConfirmed",
               [](UpdateRig& rig, sim::DirectDevice&) {
                   // Arms the wrong echo again at every send of the valid mark, so no retry can
                   // confirm it. All 6656 blocks still count as written.
                   rig.line.beforeSet = [&rig](const Frame& f) {
                       if (f[report::Code] == cmdWriteCells && f[report::Data] == kFirmwareValid) {
                           rig.instrument.echoWrongData(4);
                       }
                       return true;
                   };
                   ClickAndRun(rig);
               },
               UpdateOutcome::FinalWriteUnconfirmed, 6656}),
    [](const ::testing::TestParamInfo<Ending>& row) { return std::string(row.param.name); });

TEST(AttemptStart, CarriesWhatPollingReadOfThisConnectionOnly) {
    HeardObserver heard;
    UpdateRig rig(FirmwareImage(), &heard);
    rig.link.Readings = {"21436587A9CBED0F10325476", 1, "F1.19"};
    rig.link.SerialRead = true;
    // SerialRead is what makes Readings count as this connection's.
    ClickAndRun(rig);
    // A device event since the last poll: what was read may be another device's.
    rig.link.SerialRead = false;
    // Readings still holds the first run's values, so the empty second start comes from SerialRead
    // alone.
    ClickAndRun(rig);

    ASSERT_EQ(heard.calls, (std::vector<std::string>{"started", "ended", "started", "ended"}));
    EXPECT_EQ(heard.starts[0].serial, "21436587A9CBED0F10325476");
    EXPECT_EQ(heard.starts[0].firmwareState, 1);
    EXPECT_EQ(heard.starts[0].firmwareVersion, "F1.19");
    EXPECT_TRUE(heard.starts[1].serial.empty());
    EXPECT_FALSE(heard.starts[1].firmwareState.has_value());
}

TEST(AttemptStart, AClickWithNoInstrumentIsNoAttempt) {
    HeardObserver heard;
    UpdateRig rig(FirmwareImage(), &heard);
    rig.link.ActiveDevice = nullptr;
    rig.update.B1Click();
    // With no start told, neither a link event nor the closing window may tell an end.
    rig.update.onLinkEvent();
    rig.update.onWindowClosing();
    EXPECT_TRUE(heard.calls.empty());
}

}  // namespace
}  // namespace kt17::test

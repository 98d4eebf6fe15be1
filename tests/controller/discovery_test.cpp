// The connection lifecycle as the window lives it: the real controller and
// discovery handlers over simulated devices plugged in and out.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/controller/controller_rig.h"

namespace kt17::test {
namespace {

using Lines = std::vector<std::string>;

// One start-up situation: the devices in plug order, then the log, the active device and the event
// trace expected after the first scan.
struct StartCase {
    const char* name;
    std::vector<std::string> present;  // "KT..." are instruments
    Lines log;
    std::string active;
    Lines trace;
};

void PrintTo(const StartCase& row, std::ostream* out) { *out << row.name; }

class AtStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(AtStart, FirstScanAnnouncesAsTheDevicesAreListed) {
    const StartCase& c = GetParam();
    ControllerRig rig;
    for (const auto& name : c.present) {
        if (name.starts_with("KT"))
            rig.plugInstrument(name);
        else if (name == "same-vendor")
            rig.plugOther(name, Discovery::kVendorId, ControllerRig::kOtherProduct);
        else if (name == "same-product")
            rig.plugOther(name, ControllerRig::kOtherVendor, Discovery::kProductId);
        else
            rig.plugOther(name);
    }
    rig.start();

    EXPECT_EQ(rig.view.log, c.log);
    EXPECT_EQ(rig.active(), c.active);
    EXPECT_EQ(rig.takeTrace(), c.trace);
    // Caption, model text, image kind and the announced flag must all agree with whether an
    // instrument was found.
    const bool found = c.active != "none";
    EXPECT_EQ(rig.view.caption, found ? kConnectCaption : kStartCaption);
    EXPECT_EQ(rig.link.ModelText, found ? "17" : kStartCaption);
    EXPECT_EQ(rig.link.ImageKind, found ? 17 : 0);
    EXPECT_EQ(rig.link.ConnectAnnounced, found);
    EXPECT_FALSE(rig.link.SerialRead);
    // The field is emptied as soon as any device arrives, instrument or not. With nothing present
    // it keeps the rig's marker text.
    EXPECT_EQ(rig.view.e1, c.present.empty() ? "serial" : "");
    if (found) {
        EXPECT_TRUE(rig.link.ActiveDevice->checkedOut());
    }
}

// An arrival enumerates the list as far as it has grown. In InstrumentLast, kbd's arrival visits
// index 0, KT's arrival visits 0 and 1, and the closing change visits both again. In
// InstrumentFirst, kbd's arrival enumerates nothing, as KT is already active. NoDevice has a
// change but no enumerate line, because the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Discovery, AtStart,
    ::testing::Values(
        StartCase{"NoDevice", {}, {}, "none", {"change"}},
        StartCase{"InstrumentAlone",
                  {"KT"},
                  {kConnectLine},
                  "KT",
                  {"arrival:KT", "enumerate:KT@0", "change", "enumerate:KT@0"}},
        // The later arrival clears ConnectAnnounced; the closing device
        // change announces a second time.
        StartCase{"InstrumentFirst",
                  {"KT", "kbd"},
                  {kConnectLine, kConnectLine},
                  "KT",
                  {"arrival:KT", "enumerate:KT@0", "arrival:kbd", "change", "enumerate:KT@0", "enumerate:kbd@1"}},
        StartCase{"InstrumentLast",
                  {"kbd", "KT"},
                  {kConnectLine},
                  "KT",
                  {"arrival:kbd", "enumerate:kbd@0", "arrival:KT", "enumerate:kbd@0", "enumerate:KT@1", "change",
                   "enumerate:kbd@0", "enumerate:KT@1"}},
        StartCase{"OnlyOthersAndHalfMatches",
                  {"same-vendor", "same-product"},
                  {},
                  "none",
                  {"arrival:same-vendor", "enumerate:same-vendor@0", "arrival:same-product",
                   "enumerate:same-vendor@0", "enumerate:same-product@1", "change", "enumerate:same-vendor@0",
                   "enumerate:same-product@1"}}),
    [](const auto& row) { return row.param.name; });

// Stands for a running update: what the removal of the active device must
// undo.
void startUpdate(RecordingView& view) {
    // Each value differs from what the removal of the active instrument leaves behind (timer1 on,
    // the other two off, position 0), so a reset and an untouched update can be told apart.
    view.timer1.setEnabled(false);
    view.timer2.setEnabled(true);
    view.timer3.setEnabled(true);
    view.pr1Position = 40;
}

// The parameter says whether a polling tick ran between connecting and unplugging.
class PlugAndUnplug : public ::testing::TestWithParam<bool> {};

TEST_P(PlugAndUnplug, DisconnectLineOnlyAfterAPollingTickButTimersAlwaysReset) {
    const bool polled = GetParam();
    ControllerRig rig;
    // Started with nothing plugged in, so the instrument below comes as a hot-plug. The trace of
    // the empty first scan is then dropped.
    rig.start();
    rig.takeTrace();

    rig.plugInstrument("KT");
    rig.settle();
    EXPECT_EQ(rig.view.log, Lines{kConnectLine});
    EXPECT_EQ(rig.view.caption, kConnectCaption);
    EXPECT_EQ(rig.active(), "KT");
    EXPECT_FALSE(rig.link.LinkPolled);

    startUpdate(rig.view);
    rig.link.LinkPolled = polled;  // a polling tick ran, or not
    // Set so that the removal has something to clear.
    rig.link.SerialRead = true;
    rig.unplug("KT");
    rig.settle();

    Lines expected{kConnectLine};
    // Only the log line depends on the tick; the timer, position and flag checks below hold for
    // both parameter values.
    if (polled) expected.push_back(kDisconnectLine);
    EXPECT_EQ(rig.view.log, expected);
    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_EQ(rig.view.pr1Position, 0);
    EXPECT_EQ(rig.active(), "none");
    EXPECT_FALSE(rig.link.LinkPolled);
    EXPECT_FALSE(rig.link.SerialRead);
    // No enumerate line follows the last change: the instrument is still listed because it was
    // checked out, but enumeration skips devices that are gone.
    EXPECT_EQ(rig.takeTrace(), (Lines{"arrival:KT", "enumerate:KT@0", "change", "enumerate:KT@0", "removal:KT",
                                      "change"}));
}

INSTANTIATE_TEST_SUITE_P(Discovery, PlugAndUnplug, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "AfterTick" : "BeforeTick"; });

TEST(Discovery, AnotherDeviceComingAndGoingLeavesARunningUpdateAlone) {
    ControllerRig rig;
    rig.plugInstrument("KT");
    rig.start();
    ControlledDevice* instrument = rig.link.ActiveDevice;
    ASSERT_NE(instrument, nullptr);
    startUpdate(rig.view);
    rig.link.LinkPolled = true;
    rig.link.SerialRead = true;
    // Refilled because connecting had emptied it, so the clearing by kbd's arrival can be seen.
    rig.view.e1 = "serial";

    rig.plugOther("kbd");
    rig.settle();
    // The arrival cleared ConnectAnnounced: the instrument is announced again.
    EXPECT_EQ(rig.view.log, (Lines{kConnectLine, kConnectLine}));
    EXPECT_EQ(rig.link.ActiveDevice, instrument);
    // The arrival resets the link flags and the serial field, yet the update's timers and position
    // below must survive.
    EXPECT_FALSE(rig.link.SerialRead);
    EXPECT_FALSE(rig.link.LinkPolled);
    EXPECT_EQ(rig.view.e1, "");
    EXPECT_TRUE(rig.view.timer2.enabled());
    EXPECT_TRUE(rig.view.timer3.enabled());
    EXPECT_EQ(rig.view.pr1Position, 40);

    // Both flags are raised again to separate the effect of the removal from that of the arrival
    // before it.
    rig.link.LinkPolled = true;
    rig.link.SerialRead = true;
    rig.unplug("kbd");
    rig.settle();
    // LinkPolled was set, so a disconnect line would have been possible. None appears because the
    // device that went is not the active one.
    EXPECT_EQ(rig.view.log, (Lines{kConnectLine, kConnectLine}));
    EXPECT_EQ(rig.link.ActiveDevice, instrument);
    EXPECT_FALSE(rig.link.SerialRead);
    EXPECT_TRUE(rig.view.timer2.enabled());
    EXPECT_EQ(rig.view.pr1Position, 40);
}

TEST(Discovery, TwoInstrumentsTheLaterIsActiveAndTheOtherGoesUnnoticed) {
    ControllerRig rig;
    rig.plugInstrument("KT-1");
    rig.plugInstrument("KT-2");
    rig.start();
    EXPECT_EQ(rig.active(), "KT-2");
    EXPECT_TRUE(rig.device("KT-1")->checkedOut());
    EXPECT_TRUE(rig.device("KT-2")->checkedOut());
    // Kept as a snapshot, so the test does not depend on how many connect lines two instruments
    // produce at the start.
    const auto logAtStart = rig.view.log;

    // Puts the link in the state in which losing the active instrument would write a disconnect
    // line.
    rig.link.LinkPolled = true;
    rig.unplug("KT-1");
    rig.settle();
    EXPECT_EQ(rig.view.log, logAtStart);
    EXPECT_EQ(rig.active(), "KT-2");
}

TEST(Discovery, TwoInstrumentsUnpluggingTheActiveOneHandsOverWithoutAConnectLine) {
    ControllerRig rig;
    rig.plugInstrument("KT-1");
    rig.plugInstrument("KT-2");
    rig.start();
    auto expected = rig.view.log;

    rig.link.LinkPolled = true;
    rig.unplug("KT-2");
    rig.settle();
    // Just the disconnect line is added. KT-1 becomes active again in the same settle(), without a
    // second connect line.
    expected.push_back(kDisconnectLine);
    EXPECT_EQ(rig.view.log, expected);
    EXPECT_EQ(rig.active(), "KT-1");
}

TEST(Discovery, AReplugIsANewObjectAndTheOldOneOnlyClearsTheSerialFlagEverAfter) {
    ControllerRig rig;
    rig.plugInstrument("KT-old");
    rig.start();
    // The pointer stays usable after the unplug, because a checked-out device remains in the
    // controller's list.
    ControlledDevice* old = rig.link.ActiveDevice;
    rig.link.LinkPolled = true;
    rig.unplug("KT-old");
    rig.settle();
    rig.plugInstrument("KT-new");
    rig.settle();
    ASSERT_NE(rig.link.ActiveDevice, nullptr);
    EXPECT_NE(rig.link.ActiveDevice, old);
    EXPECT_EQ(rig.active(), "KT-new");
    EXPECT_EQ(rig.view.log, (Lines{kConnectLine, kDisconnectLine, kConnectLine}));
    EXPECT_FALSE(old->pluggedIn());
    rig.takeTrace();

    // Run twice to show that the old object is reported at each scan, not just at the first one
    // after the replug.
    for (int scan = 0; scan < 2; ++scan) {
        startUpdate(rig.view);
        rig.link.SerialRead = true;
        rig.link.LinkPolled = true;
        rig.backend.hotplug().notify();  // a notification that changes nothing
        rig.settle();
        // The old object still holds index 0, so the new one is enumerated at index 1.
        EXPECT_EQ(rig.takeTrace(), (Lines{"removal:KT-old", "change", "enumerate:KT-new@1"}));
        EXPECT_EQ(rig.view.log, (Lines{kConnectLine, kDisconnectLine, kConnectLine}));
        EXPECT_EQ(rig.active(), "KT-new");
        // The repeated removal clears this flag but resets neither timers nor position, since the
        // old object is not the active device.
        EXPECT_FALSE(rig.link.SerialRead);
        EXPECT_TRUE(rig.view.timer2.enabled());
        EXPECT_EQ(rig.view.pr1Position, 40);
    }
}

TEST(Discovery, AnInputReportDropsTheDeviceSilently) {
    ControllerRig rig;
    rig.plugInstrument("KT");
    rig.start();
    startUpdate(rig.view);
    rig.link.LinkPolled = true;
    rig.link.SerialRead = true;
    rig.takeTrace();

    rig.peripherals.at("KT")->queueInput({0x01, 0x02, 0x03});
    // The report is taken by the reader thread, so draining the pending tasks once may be too
    // early. The loop runs until the device is dropped.
    ASSERT_TRUE(rig.waitUntil([&] { return rig.link.ActiveDevice == nullptr; }));
    EXPECT_EQ(rig.takeTrace(), Lines{"data:KT"});
    EXPECT_EQ(rig.view.log, Lines{kConnectLine});
    EXPECT_FALSE(rig.link.SerialRead);
    // Unlike a removal, the drop leaves the update's timers as they were, and no disconnect line
    // is logged although LinkPolled was set.
    EXPECT_TRUE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer1.enabled());

    // Found again at the next scan that changes something.
    rig.plugOther("kbd");
    rig.settle();
    EXPECT_EQ(rig.active(), "KT");
}

TEST(Discovery, ADeviceThatCannotBeIdentifiedIsSkippedSilently) {
    ControllerRig rig;
    rig.plugOther("ghost", ControllerRig::kOtherVendor, ControllerRig::kOtherProduct, {.identified = false});
    rig.plugInstrument("KT");
    rig.start();
    // The unidentified device takes no place in the list, so the instrument gets index 0 although
    // it was plugged second.
    EXPECT_EQ(rig.takeTrace(), (Lines{"create-error", "arrival:KT", "enumerate:KT@0", "change", "enumerate:KT@0"}));
    EXPECT_EQ(rig.view.log, Lines{kConnectLine});
    EXPECT_EQ(rig.active(), "KT");
    EXPECT_EQ(rig.controller().devices().size(), 1U);
}

TEST(Discovery, AfterEventRunsOnceAtTheEndOfEveryOutermostEvent) {
    ControllerRig rig;
    rig.start();
    // The callback counts the recorded lines, so the trace must start empty and must not be taken
    // before the end.
    rig.takeTrace();
    // Each entry: how many events had run, and the active device then.
    Lines seen;
    rig.discovery().afterEvent = [&] {
        seen.push_back(std::to_string(rig.trace.lines.size()) + " " + rig.active());
    };
    rig.plugInstrument("KT");
    rig.settle();
    rig.unplug("KT");
    rig.settle();
    EXPECT_EQ(rig.takeTrace(), (Lines{"arrival:KT", "enumerate:KT@0", "change", "enumerate:KT@0", "removal:KT",
                                      "change"}));
    // The first count is 2 because the arrival and the enumeration nested in it end together, with
    // one callback. The change with its own enumeration gives 4, then the removal 5 and the last
    // change 6.
    EXPECT_EQ(seen, (Lines{"2 KT", "4 KT", "5 none", "6 none"}));
}

}  // namespace
}  // namespace kt17::test

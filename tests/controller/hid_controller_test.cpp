// The controller's own promises, with recording handlers in place of the
// discovery ones: the order of events in a scan, scans that never nest,
// enumeration and check-out.
#include <stdexcept>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/controller/controller_rig.h"

namespace kt17::test {
namespace {

using Lines = std::vector<std::string>;

TEST(HidController, FirstScanWaitsForTheEventLoop) {
    ControllerRig rig(false);
    rig.plugOther("a");
    // Drains the notification from plugging, so the single scan counted below is the controller's
    // own first one.
    rig.settle();
    // Built directly instead of through start(), which would already run the loop and hide the
    // state before the first scan.
    HidController controller(rig.backend, rig.backend.hotplug(), rig.loop, rig.trace);
    EXPECT_EQ(controller.scansRun(), 0);
    EXPECT_TRUE(rig.trace.lines.empty());
    rig.settle();
    EXPECT_EQ(controller.scansRun(), 1);
    EXPECT_EQ(rig.takeTrace(), (Lines{"arrival:a", "change"}));
}

TEST(HidController, RemovalsLastToFirstThenArrivalsInListingOrderThenOneChange) {
    ControllerRig rig(false);
    for (const char* name : {"a", "b", "c", "d"}) rig.plugOther(name);
    rig.plugOther("ghost", ControllerRig::kOtherVendor, ControllerRig::kOtherProduct, {.identified = false});
    rig.start();
    // The unidentified device was plugged last, yet its error comes first: device objects are
    // created before any arrival is reported.
    EXPECT_EQ(rig.takeTrace(), (Lines{"create-error", "arrival:a", "arrival:b", "arrival:c", "arrival:d", "change"}));

    // Arrivals see the list as it grows: each is listed before its event.
    std::vector<std::size_t> listedAtArrival;
    rig.trace.onArrival = [&](const std::string&) { listedAtArrival.push_back(rig.controller().devices().size()); };
    rig.unplug("a");
    rig.unplug("c");
    rig.plugOther("e");
    rig.plugOther("f");
    rig.settle();
    // Two unplugs and two plugs queue four notifications. The first scan picks up all the changes
    // at once, with c removed before a. The unidentified device is tried again in each scan, which
    // is why the later ones still leave a create-error.
    EXPECT_EQ(rig.takeTrace(), (Lines{"create-error", "removal:c", "removal:a", "arrival:e", "arrival:f", "change",
                                      // the three further notifications find no change
                                      "create-error", "create-error", "create-error"}));
    // Four devices minus a and c leaves two, so e sees three listed and f sees four.
    EXPECT_EQ(listedAtArrival, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(rig.controller().devices().size(), 4U);
}

TEST(HidController, ANotificationDuringAScanIsServedAfterIt) {
    ControllerRig rig(false);
    rig.start();
    rig.takeTrace();
    bool first = true;
    rig.trace.onArrival = [&](const std::string&) {
        // The arrival of b calls this handler too. Without the guard it would plug in yet another
        // device at each arrival.
        if (!first) return;
        first = false;
        // A message box's loop inside the handler sees the next device come.
        rig.plugOther("b");
        rig.loop.runPending();
        rig.trace.lines.push_back("nested loop done");
    };
    rig.plugOther("a");
    rig.settle();
    // The arrival of b comes after the first change, not before "nested loop done": the running
    // scan finishes first and a second scan then serves the new device.
    EXPECT_EQ(rig.takeTrace(), (Lines{"arrival:a", "nested loop done", "change", "arrival:b", "change"}));
}

TEST(HidController, AThrowingHandlerEndsOnlyItsOwnEvent) {
    ControllerRig rig(false);
    rig.plugOther("a");
    rig.plugOther("b");
    // The trace records the arrival before calling this, so a's line is present although its
    // handler throws. The arrival of b and the change show that the scan carried on.
    rig.trace.onArrival = [](const std::string& name) {
        if (name == "a") throw std::runtime_error("handler failed");
    };
    rig.start();
    EXPECT_EQ(rig.takeTrace(), (Lines{"arrival:a", "arrival:b", "change"}));
}

TEST(HidController, NotificationsAfterTheControllerIsGoneGoNowhere) {
    ControllerRig rig(false);
    rig.start();
    rig.stop();
    rig.plugOther("late");
    rig.settle();
    // The one change comes from the first scan in start(); plugging after stop() adds nothing.
    EXPECT_EQ(rig.takeTrace(), Lines{"change"});
}

// One outcome of a retry after a failed device creation, with the trace expected for it.
struct RetryCase {
    const char* name;
    bool identifiedOnRetry;
    Lines trace;
};

void PrintTo(const RetryCase& row, std::ostream* out) { *out << row.name; }

class CreateErrorRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(CreateErrorRetry, OneRetryInTheSameScan) {
    const RetryCase& c = GetParam();
    ControllerRig rig(false);
    const auto ghost =
        rig.plugOther("ghost", ControllerRig::kOtherVendor, ControllerRig::kOtherProduct, {.identified = false});
    // Asks for a retry each time it is called, so the limit of one retry per scan has to come from
    // the controller.
    rig.trace.onCreateError = [&](bool& handled, bool& retryCreate) {
        handled = true;
        retryCreate = true;
        // Takes effect inside the handler, before the retry, so the device can arrive in the very
        // scan that failed on it.
        if (c.identifiedOnRetry) rig.backend.setIdentified(ghost, true);
    };
    rig.start();
    EXPECT_EQ(rig.takeTrace(), c.trace);
}

INSTANTIATE_TEST_SUITE_P(HidController, CreateErrorRetry,
                         ::testing::Values(RetryCase{"Succeeds", true, {"create-error", "arrival:ghost", "change"}},
                                           RetryCase{"FailsAgain", false, {"create-error", "create-error", "change"}}),
                         [](const auto& row) { return row.param.name; });

TEST(HidController, EnumerateSkipsDevicesGoneAndStopsWhenTheHandlerSaysSo) {
    ControllerRig rig(false);
    for (const char* name : {"a", "b", "c"}) rig.plugOther(name);
    rig.start();
    // Checking b out keeps it in the list after the unplug, which creates the gap that the
    // enumeration has to step over.
    EXPECT_TRUE(rig.device("b")->CheckOut());
    rig.unplug("b");
    rig.settle();
    rig.takeTrace();
    ASSERT_EQ(rig.controller().devices().size(), 3U);  // b stays listed, checked out

    rig.controller().Enumerate();
    // The index is the position in the list, not a running count: c keeps 2 although b is skipped.
    EXPECT_EQ(rig.takeTrace(), (Lines{"enumerate:a@0", "enumerate:c@2"}));

    // Returning false for a ends the walk before c is reached.
    rig.trace.onEnumerate = [](const std::string& name) { return name != "a"; };
    rig.controller().Enumerate();
    EXPECT_EQ(rig.takeTrace(), Lines{"enumerate:a@0"});
}

TEST(HidController, ACheckedOutDeviceThatWentIsReportedAtEveryScanAndAnUncheckedOneOnce) {
    ControllerRig rig(false);
    rig.plugOther("kept");
    rig.plugOther("loose");
    rig.start();
    ControllerDevice* kept = rig.device("kept");
    EXPECT_TRUE(kept->CheckOut());
    // A device can be checked out once; a second attempt is refused and leaves it checked out.
    EXPECT_FALSE(kept->CheckOut());
    EXPECT_TRUE(kept->checkedOut());
    rig.takeTrace();
    rig.unplug("kept");
    rig.unplug("loose");
    rig.settle();
    // Two unplugs mean two scans. The first reports both, last listed first, and drops the
    // unchecked device. The second finds the checked-out one still gone and reports it again, with
    // its own change.
    EXPECT_EQ(rig.takeTrace(), (Lines{"removal:loose", "removal:kept", "change", "removal:kept", "change"}));
    EXPECT_EQ(rig.controller().devices(), std::vector<ControllerDevice*>{kept});
    EXPECT_FALSE(kept->pluggedIn());
    // Being gone is also a reason to refuse a check-out.
    EXPECT_FALSE(kept->CheckOut());
}

TEST(HidController, CheckingOutStartsAReaderOnAHandleOfItsOwn) {
    ControllerRig rig(false);
    rig.plugOther("a");
    rig.start();
    // Being listed opens no handle. The reader then opens one, and the first feature call adds a
    // second instead of sharing it.
    EXPECT_EQ(rig.backend.opens(rig.plugs.at("a")), 0);
    rig.device("a")->CheckOut();
    EXPECT_EQ(rig.backend.opens(rig.plugs.at("a")), 1);
    rig.device("a")->featureReportLength();
    EXPECT_EQ(rig.backend.opens(rig.plugs.at("a")), 2);
}

}  // namespace
}  // namespace kt17::test

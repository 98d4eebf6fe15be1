/*
 * Runs PollingWatcher against a scripted backend and counts its callbacks in changes_. Two tests
 * call pollOnce() by hand, with no event loop running; the last one lets the watcher's own timer
 * poll under QCoreApplication::exec().
 */
#include "device/polling_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>
#include <string>
#include <vector>

namespace kt17 {
namespace {

// A machine whose device list the test rewrites between polls.
class ScriptedBackend final : public HidBackend {
public:
    std::vector<HidDeviceInfo> devices;
    int enumerations = 0;
    bool failing = false;

    std::vector<HidDeviceInfo> enumerate() override {
        // Counted before the throw, so a failed listing counts as well.
        ++enumerations;
        if (failing) throw std::runtime_error("listing failed");
        return devices;
    }
    std::unique_ptr<HidDevice> open(const HidDeviceInfo&) override { return nullptr; }
};

HidDeviceInfo device(const std::string& path, const std::string& identity) {
    HidDeviceInfo info;
    info.path = path;
    info.vendorId = 0xFF4D;
    info.productId = 0xF524;
    info.identity = identity;
    return info;
}

class PollingWatcherTest : public ::testing::Test {
protected:
    PollingWatcherTest() : app_(argc_, argv_) {}

    // QCoreApplication keeps references to argc and argv, so these members are declared before
    // app_: they are initialised first and destroyed after it.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
    ScriptedBackend backend_;
    int changes_ = 0;
};

TEST_F(PollingWatcherTest, ReportsOnlyWhenTheSetOfDevicesDiffers) {
    // Set before start(), whose listing is the baseline that the first step is compared with.
    backend_.devices = {device("/dev/hidraw0", "a")};
    PollingWatcher watcher(backend_);
    watcher.start([this] { ++changes_; });

    struct Step {
        std::vector<HidDeviceInfo> present;
        // Running total since start(), not the number of changes in this step.
        int changesAfter;
    };
    const std::vector<Step> steps = {
        {{device("/dev/hidraw0", "a")}, 0},                               // nothing changed
        {{device("/dev/hidraw0", "a"), device("/dev/hidraw1", "b")}, 1},  // arrival
        {{device("/dev/hidraw1", "b"), device("/dev/hidraw0", "a")}, 1},  // only the order differs
        {{device("/dev/hidraw1", "b")}, 2},                               // removal
        {{device("/dev/hidraw0", "c")}, 3},  // same node reused by a new plugging-in
        {{device("/dev/hidraw0", "c")}, 3},
        {{}, 4},
        {{}, 4},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        backend_.devices = steps[i].present;
        watcher.pollOnce();
        EXPECT_EQ(changes_, steps[i].changesAfter) << "step " << i;
    }
}

TEST_F(PollingWatcherTest, AFailedListingReportsNothingAndThrowsNothing) {
    backend_.devices = {device("/dev/hidraw0", "a")};
    backend_.failing = true;
    PollingWatcher watcher(backend_);
    EXPECT_NO_THROW(watcher.start([this] { ++changes_; }));
    EXPECT_NO_THROW(watcher.pollOnce());
    EXPECT_EQ(changes_, 0);
    // Compared with the last listing that worked (none at start, so empty).
    backend_.failing = false;
    watcher.pollOnce();
    EXPECT_EQ(changes_, 1);
    // The failed poll must leave the last good listing in place. Were it taken as an empty list,
    // the device would seem to leave and return, and changes_ would reach 3.
    backend_.failing = true;
    watcher.pollOnce();
    backend_.failing = false;
    watcher.pollOnce();
    EXPECT_EQ(changes_, 1);
}

TEST_F(PollingWatcherTest, TimerPollsAndReportsAnArrival) {
    PollingWatcher watcher(backend_, std::chrono::milliseconds(5));
    watcher.start([this] {
        ++changes_;
        QCoreApplication::quit();
    });
    QTimer::singleShot(20, [this] { backend_.devices = {device("/dev/hidraw0", "a")}; });
    // Ends the loop if no arrival is reported, so the test fails on changes_ instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(changes_, 1);
    // The listing at start() plus at least two polls; a low bound, since timers may fire late.
    EXPECT_GE(backend_.enumerations, 3);
}

}  // namespace
}  // namespace kt17

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "device/hid_controller.h"
#include "device/linux/hid_backend.h"
#include "sim/manual_event_loop.h"
#include "tests/hidraw/echo_peripheral.h"
#include "tests/hidraw/hidraw_testbed.h"

namespace kt17::hidraw {
namespace {

// A hot-plug source the test fires by hand, as the udev watcher fires on a
// uevent.
class HandFiredHotplug final : public HotplugSource {
public:
    void start(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    void fire() {
        if (onChange_) onChange_();
    }

private:
    std::function<void()> onChange_;
};

// What the controller reported, in order.
class EventRecord final : public HidControllerEvents {
public:
    std::vector<ControlledDevice*> arrivals;
    std::vector<ControlledDevice*> removals;
    int changes = 0;

    bool HIDEnumerate(ControlledDevice&, int) override { return true; }
    void HIDArrival(ControlledDevice& device) override { arrivals.push_back(&device); }
    void HIDRemoval(ControlledDevice& device) override { removals.push_back(&device); }
    void HIDDeviceChange() override { ++changes; }
    void HIDDeviceCreateError(bool& handled, bool&) override { handled = true; }
    void HIDDeviceData(ControlledDevice&) override {}
};

// The real controller over the real backend and emulated nodes. The kernel
// sends a device's remove uevent before the device leaves sysfs, so the scan
// that uevent starts may still find it listed; the controller must not take
// that listing's word for a device it holds open.
class HidrawRemoval : public ::testing::Test {
protected:
    EchoPeripheral instrument_;
    HidrawTestbed testbed_;
    NativeHidBackend backend_;
    HandFiredHotplug hotplug_;
    sim::ManualEventLoop loop_;
    EventRecord events_;
    HidController controller_{backend_, hotplug_, loop_, events_};

    ControllerDevice& plugAndFind() {
        number_ = testbed_.plug(instrument_);
        loop_.runPending();  // the first scan
        EXPECT_EQ(events_.arrivals.size(), 1u);
        return *controller_.devices().at(0);
    }

    int number_ = -1;
};

TEST_F(HidrawRemoval, ADeviceStillListedButGoneIsReportedAtTheFirstScan) {
    ControllerDevice& device = plugAndFind();
    ASSERT_TRUE(device.setFeature(frame(9)));  // its feature handle is open now

    testbed_.announceUnplug(number_);  // uevents out, sysfs and /dev as they were
    ASSERT_EQ(backend_.enumerate().size(), 1u);
    hotplug_.fire();
    loop_.runPending();
    EXPECT_EQ(events_.removals, std::vector<ControlledDevice*>{&device});
    EXPECT_FALSE(device.pluggedIn());
    // Found gone in that scan: not added again as a new device.
    EXPECT_EQ(events_.arrivals.size(), 1u);
    testbed_.finishUnplug(number_);
}

// A device that answers stays, however often a scan asks.
TEST_F(HidrawRemoval, ADeviceThatAnswersIsLeftAlone) {
    ControllerDevice& device = plugAndFind();
    ASSERT_TRUE(device.setFeature(frame(9)));
    for (int i = 0; i < 3; ++i) {
        hotplug_.fire();
        loop_.runPending();
    }
    EXPECT_TRUE(events_.removals.empty());
    EXPECT_TRUE(device.pluggedIn());
    EXPECT_TRUE(device.setFeature(frame(9)));
}

// A transfer that meets ENODEV makes the device gone and brings a scan of
// its own, although no notification came.
TEST_F(HidrawRemoval, ATransferThatFindsItGoneBringsAScan) {
    ControllerDevice& device = plugAndFind();
    ASSERT_TRUE(device.setFeature(frame(9)));
    testbed_.failNextTransfers(number_, ENODEV, 1);
    EXPECT_FALSE(device.setFeature(frame(9)));
    EXPECT_TRUE(device.pluggedIn());  // no scan inside the transfer
    loop_.runPending();
    EXPECT_EQ(events_.removals, std::vector<ControlledDevice*>{&device});
}

}  // namespace
}  // namespace kt17::hidraw

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/controller_device.h"
#include "device/linux/hid_backend.h"
#include "device/linux/unique_fd.h"
#include "tests/hidraw/echo_peripheral.h"
#include "tests/hidraw/hidraw_testbed.h"

namespace kt17::hidraw {
namespace {

using StandIn = HidrawTestbed::NodeStandIn;

// The backend against nodes that are not what the listing said, and against
// ioctls that fail. Nothing may reach an ioctl on a node that is not the
// listed device's, nothing may crash, and each failure comes with its own
// errno.
class HidrawNodeChecks : public ::testing::Test {
protected:
    EchoPeripheral instrument_;
    EchoPeripheral keyboard_;
    HidrawTestbed testbed_;  // after the peripherals, before the backend
    NativeHidBackend backend_;

    static EmulatedDeviceProfile keyboardProfile() {
        EmulatedDeviceProfile profile;
        profile.vendorId = 0x046D;
        profile.productId = 0xC31C;
        profile.product = "Keyboard";
        return profile;
    }

    HidDeviceInfo listedInstrument() {
        for (const auto& device : backend_.enumerate()) {
            if (device.vendorId == 0xFF4D) return device;
        }
        ADD_FAILURE() << "the instrument is not listed";
        return {};
    }
};

// Counts the opens of one file, whoever makes them.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!fd_.valid() || ::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN) < 0) {
            ADD_FAILURE() << "cannot watch " << path;
        }
    }
    // The opens since the last call.
    int opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
            if (got <= 0) return count;
            for (ssize_t at = 0; at < got;) {
                inotify_event event {};
                std::memcpy(&event, buffer + at, sizeof event);
                if ((event.mask & IN_OPEN) != 0) ++count;
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

private:
    UniqueFd fd_;
};

struct StandInCase {
    const char* name;
    StandIn standIn;
    int error;
    // Whether what the link points to is watched for opens: not /dev/null,
    // which every process opens, and not the stand-ins the emulation shows
    // as the node itself (see NodeStandIn), which only the check after the
    // open can tell.
    bool watched;
};

class NodeStandIn : public HidrawNodeChecks, public ::testing::WithParamInterface<StandInCase> {};

// The node is swapped after the listing, its sysfs tree left as it was.
// umockdev routes the ioctls of whatever is opened at that path to the
// instrument's handler, so any ioctl the backend dared would be counted.
// What a link points to is never even opened: opening a device can do
// things of its own (a terminal's, a watchdog's).
TEST_P(NodeStandIn, IsRefusedBeforeAnyIoctl) {
    const StandInCase& row = GetParam();
    const int instrument = testbed_.plug(instrument_);
    const int keyboard = testbed_.plug(keyboard_, keyboardProfile());
    const HidDeviceInfo listed = listedInstrument();
    const std::string target = testbed_.replaceNode(instrument, row.standIn, keyboard);
    std::optional<OpenWatch> watch;
    if (row.watched) watch.emplace(target);

    const auto opened = backend_.openNode(listed);
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, row.error);
    // The controller's device tries the open again at every transfer; each
    // try is refused the same way.
    ControllerDevice device(backend_, listed, {});
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(device.setFeature(frame(9)));
        std::vector<std::uint8_t> answer(25, 0);
        EXPECT_FALSE(device.getFeature(answer));
    }
    EXPECT_EQ(testbed_.ioctls(instrument), 0);
    EXPECT_EQ(testbed_.ioctls(keyboard), 0);
    EXPECT_TRUE(instrument_.lastSet().empty());
    // No verdict on the device itself: sysfs still lists it.
    EXPECT_EQ(backend_.enumerate().size(), 2u);

    if (watch) {
        EXPECT_EQ(watch->opens(), 0) << target << " was opened through the node's path";
        // The watch does see an open: ours.
        const UniqueFd ours(::open(target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        EXPECT_TRUE(ours.valid());
        EXPECT_EQ(watch->opens(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeStandIn,
    ::testing::Values(StandInCase{"Vanished", StandIn::Nothing, ENOENT, false},
                      StandInCase{"DevNull", StandIn::DevNull, ENXIO, false},
                      StandInCase{"Fifo", StandIn::Fifo, ENXIO, false},
                      StandInCase{"LinkToAnotherDevicesNode", StandIn::OtherNode, ENXIO, true},
                      StandInCase{"RegularFile", StandIn::RegularFile, ENXIO, false},
                      StandInCase{"LinkToAFileForAnotherDevice", StandIn::LinkToAFile, ENXIO, true}),
    [](const ::testing::TestParamInfo<StandInCase>& row) { return std::string(row.param.name); });

// The whole device goes between the listing and the open.
TEST_F(HidrawNodeChecks, ADeviceUnpluggedAfterTheListingIsNotOpened) {
    const int instrument = testbed_.plug(instrument_);
    const HidDeviceInfo listed = listedInstrument();
    testbed_.unplug(instrument);
    const auto opened = backend_.openNode(listed);
    EXPECT_EQ(opened.device, nullptr);
    EXPECT_EQ(opened.error, ENODEV);
}

struct ErrnoCase {
    const char* name;
    int error;
    bool gone;  // the kernel says ENODEV only for a device that has left
};

class IoctlError : public HidrawNodeChecks, public ::testing::WithParamInterface<ErrnoCase> {};

// The first ioctl after open() failing: the open is refused with that
// errno, and nothing of the handle outlives it.
TEST_P(IoctlError, OnTheFirstIoctlRefusesTheOpen) {
    const ErrnoCase& row = GetParam();
    const int instrument = testbed_.plug(instrument_);
    const HidDeviceInfo listed = listedInstrument();
    testbed_.failNextIoctls(instrument, row.error, 1);

    const auto refused = backend_.openNode(listed);
    EXPECT_EQ(refused.device, nullptr);
    EXPECT_EQ(refused.error, row.error);
    EXPECT_EQ(testbed_.ioctls(instrument), 1);

    if (row.gone) {
        // Gone for good: listed no more, and never tried again.
        EXPECT_TRUE(backend_.enumerate().empty());
        EXPECT_EQ(backend_.openNode(listed).device, nullptr);
        EXPECT_EQ(testbed_.ioctls(instrument), 1);
        return;
    }
    const auto again = backend_.openNode(backend_.enumerate().at(0));
    ASSERT_NE(again.device, nullptr);
    EXPECT_TRUE(again.device->setFeature(frame(9)));
}

// A transfer that fails says why; a passing fault leaves the next transfer
// free, a device gone fails every later call without reaching the node.
TEST_P(IoctlError, InATransferFailsItWithItsErrno) {
    const ErrnoCase& row = GetParam();
    const int instrument = testbed_.plug(instrument_);
    const HidDeviceInfo listed = listedInstrument();
    const auto opened = backend_.openNode(listed);
    ASSERT_NE(opened.device, nullptr);
    NativeHidDevice& device = *opened.device;

    testbed_.failNextTransfers(instrument, row.error, 1);
    EXPECT_FALSE(device.setFeature(frame(9)));
    EXPECT_EQ(device.lastError(), row.error);
    EXPECT_EQ(device.gone(), row.gone);

    std::vector<std::uint8_t> answer(25, 0);
    if (row.gone) {
        const int reached = testbed_.ioctls(instrument);
        EXPECT_FALSE(device.setFeature(frame(9)));
        EXPECT_EQ(device.getFeature(answer), -1);
        EXPECT_EQ(device.readInput(answer, 10), -1);
        EXPECT_EQ(device.lastError(), ENODEV);
        EXPECT_EQ(testbed_.ioctls(instrument), reached);
        EXPECT_TRUE(backend_.enumerate().empty());
        EXPECT_EQ(backend_.openNode(listed).device, nullptr);
        return;
    }
    testbed_.failNextTransfers(instrument, row.error, 1);
    EXPECT_EQ(device.getFeature(answer), -1);
    EXPECT_EQ(device.lastError(), row.error);
    EXPECT_TRUE(device.setFeature(frame(9)));
    EXPECT_EQ(device.lastError(), 0);
    EXPECT_EQ(device.getFeature(answer), 25);
    EXPECT_EQ(backend_.enumerate().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Errnos, IoctlError,
                         ::testing::Values(ErrnoCase{"EIO", EIO, false}, ErrnoCase{"EPIPE", EPIPE, false},
                                           ErrnoCase{"ETIMEDOUT", ETIMEDOUT, false},
                                           ErrnoCase{"ENODEV", ENODEV, true}),
                         [](const ::testing::TestParamInfo<ErrnoCase>& row) { return std::string(row.param.name); });

// Two handles on one node fail each on its own: one handle's failure is
// not the other's errno.
TEST_F(HidrawNodeChecks, EachHandleKeepsItsOwnError) {
    const int instrument = testbed_.plug(instrument_);
    const HidDeviceInfo listed = listedInstrument();
    auto first = backend_.openNode(listed);
    auto second = backend_.openNode(listed);
    ASSERT_NE(first.device, nullptr);
    ASSERT_NE(second.device, nullptr);
    testbed_.failNextTransfers(instrument, EPIPE, 1);
    EXPECT_FALSE(first.device->setFeature(frame(9)));
    EXPECT_TRUE(second.device->setFeature(frame(9)));
    EXPECT_EQ(first.device->lastError(), EPIPE);
    EXPECT_EQ(second.device->lastError(), 0);
}

// Feature reports go out with exactly the caller's length, and a length
// no hidraw report can have never reaches the node.
TEST_F(HidrawNodeChecks, ReportsKeepTheirExactLength) {
    const int instrument = testbed_.plug(instrument_);
    const auto opened = backend_.openNode(listedInstrument());
    ASSERT_NE(opened.device, nullptr);
    const std::vector<std::uint8_t> shortReport = {0, 7, 7, 7};
    EXPECT_TRUE(opened.device->setFeature(shortReport));
    EXPECT_EQ(instrument_.lastSet(), shortReport);

    const int reached = testbed_.ioctls(instrument);
    const std::vector<std::uint8_t> tooLong(NativeHidDevice::kMaxReportSize + 1, 0);
    EXPECT_FALSE(opened.device->setFeature(tooLong));
    EXPECT_EQ(opened.device->lastError(), EINVAL);
    EXPECT_FALSE(opened.device->setFeature({}));
    EXPECT_EQ(testbed_.ioctls(instrument), reached);
    EXPECT_FALSE(opened.device->gone());
}

}  // namespace
}  // namespace kt17::hidraw

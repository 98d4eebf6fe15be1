#include "device/linux/hid_backend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace kt17 {
namespace {

// Runs on whatever machine builds the tool: with no HID device the list is
// empty, and whatever is listed must carry ids and one entry per node.
TEST(HidrawBackend, EnumeratesWhateverIsPresentOncePerNode) {
    NativeHidBackend backend;
    const auto devices = backend.enumerate();
    std::set<std::string> paths;
    for (const auto& device : devices) {
        EXPECT_TRUE(paths.insert(device.path).second) << device.path;
        EXPECT_FALSE(device.identity.empty());
    }
    EXPECT_EQ(backend.enumerate().size(), devices.size());
}

// Nothing that the listing did not give reaches open() or an ioctl.
TEST(HidrawBackend, RefusesPathsItDidNotEnumerate) {
    NativeHidBackend backend;
    backend.enumerate();
    for (const std::string path : {"/dev/null", "/dev/hidraw99", "", "/tmp", "not a path"}) {
        HidDeviceInfo device;
        device.path = path;
        device.identity = path;
        const auto opened = backend.openNode(device);
        EXPECT_EQ(opened.device, nullptr) << path;
        EXPECT_EQ(opened.error, ENXIO) << path;
    }
}

}  // namespace
}  // namespace kt17

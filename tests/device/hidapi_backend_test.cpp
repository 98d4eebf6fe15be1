#include "device/hidapi_backend.h"

#include <gtest/gtest.h>

#include <set>

namespace kt17 {
namespace {

// Runs on whatever machine builds the tool: with no HID device the list is
// empty, and whatever is listed must carry ids and one entry per node.
TEST(HidapiBackend, EnumeratesWhateverIsPresentOncePerNode) {
    HidapiBackend backend;
    const auto devices = backend.enumerate();
    std::set<std::string> paths;
    for (const auto& device : devices) {
        EXPECT_TRUE(paths.insert(device.path).second) << device.path;
        EXPECT_FALSE(device.identity.empty());
    }
    EXPECT_EQ(backend.enumerate().size(), devices.size());
}

// hidapi's own open crashes on what is not a hidraw node: the backend must
// never pass such a path on.
TEST(HidapiBackend, RefusesPathsItDidNotEnumerate) {
    HidapiBackend backend;
    backend.enumerate();
    for (const std::string path : {"/dev/null", "/dev/hidraw99", "", "/tmp", "not a path"}) {
        HidDeviceInfo device;
        device.path = path;
        device.identity = path;
        EXPECT_EQ(backend.open(device), nullptr) << path;
    }
}

}  // namespace
}  // namespace kt17

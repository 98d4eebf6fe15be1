#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/win/hid_backend.h"
#include "device/win/hid_device.h"

namespace kt17 {
namespace {

// A handle that is no HID device (a file) meets every HID call with a
// failure: the calls say so and keep the system's error, nothing more.
TEST(NativeHidDeviceTest, AHandleThatIsNoDeviceFailsEveryCallCleanly) {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring path = std::wstring(temp) + L"kt17-not-a-device-" + std::to_wstring(::GetCurrentProcessId());
    const auto openFile = [&](DWORD flags) {
        return KernelHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_ALWAYS, flags, nullptr));
    };
    {
        NativeHidDevice device(openFile(0), openFile(FILE_FLAG_OVERLAPPED), {25, 25});
        std::vector<std::uint8_t> report(25, 0);
        EXPECT_EQ(device.featureReportLength(), 25);
        EXPECT_FALSE(device.setFeature(report));
        EXPECT_NE(device.lastError(), 0U);
        EXPECT_EQ(device.getFeature(report), -1);
        EXPECT_NE(device.lastError(), 0U);
        EXPECT_FALSE(device.setFeature({}));
        EXPECT_EQ(device.getFeature({}), -1);
        EXPECT_EQ(device.readInput({}, 10), -1);
    }
    ::DeleteFileW(path.c_str());
}

TEST(NativeHidDeviceTest, WithoutHandlesEveryCallFails) {
    NativeHidDevice device(KernelHandle{}, KernelHandle{}, {});
    std::vector<std::uint8_t> report(25, 0);
    EXPECT_EQ(device.featureReportLength(), 0);
    EXPECT_FALSE(device.setFeature(report));
    EXPECT_EQ(device.getFeature(report), -1);
    EXPECT_EQ(device.readInput(report, 10), -1);
}

// Whatever HID devices this machine (or wine prefix) has: the listing is
// stable while nothing is plugged, identities are unique and stay, and
// open takes only what the last listing gave.
TEST(NativeHidBackendTest, ListingIsStableAndOpenTakesOnlyWhatItListed) {
    NativeHidBackend backend;
    // Wine adds its virtual HID mouse and keyboard when a session starts;
    // once they are there, nothing changes.
    auto first = backend.enumerate();
    for (int look = 0; look < 50; ++look) {
        ::Sleep(100);
        auto again = backend.enumerate();
        if (again == first) break;
        first = std::move(again);
    }
    EXPECT_EQ(backend.enumerate(), first);
    std::set<std::string> identities;
    for (const auto& device : first) {
        EXPECT_TRUE(identities.insert(device.identity).second) << device.identity;
        if (device.identified) {
            EXPECT_EQ(device.identity.rfind(device.path + "#", 0), 0U) << device.identity;
        }
    }

    // None of them is the instrument: no handle is kept open on any.
    EXPECT_TRUE(backend.witnessedPaths().empty());

    HidDeviceInfo unknown;
    unknown.path = "\\\\?\\hid#vid_ff4d&pid_f524#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    unknown.identity = unknown.path + "#1";
    EXPECT_EQ(backend.open(unknown), nullptr);
    for (auto device : first) {
        device.identity += "0";  // another plugging-in under the same path
        EXPECT_EQ(backend.open(device), nullptr) << device.path;
    }
}

// The query-only handle that tells one plugging-in from the next is kept on
// the interfaces of the device watched (the instrument) and on no other:
// wine's virtual HID mouse and keyboard get one only when they are the ones
// watched.
TEST(NativeHidBackendTest, KeepsAQueryHandleOnlyOnTheWatchedDevicesInterfaces) {
    NativeHidBackend backend;
    std::vector<HidDeviceInfo> listed;
    // In a fresh prefix wine's HID bus may take a while to come up.
    for (int look = 0; look < 100 && listed.empty(); ++look) {
        listed = backend.enumerate();
        if (listed.empty()) ::Sleep(100);
    }
    // Some sessions never list them; the wine HID rig has devices of its own.
    if (listed.empty()) GTEST_SKIP() << "wine lists no HID device (its virtual mouse and keyboard) in this session";
    EXPECT_TRUE(backend.witnessedPaths().empty());
    for (const auto& device : listed) {
        if (!device.identified) continue;
        EXPECT_NE(device.vendorId, 0xFF4D) << device.path;
        EXPECT_EQ(device.identity, device.path + "#0");  // known by its path alone
    }

    const auto other = std::find_if(listed.begin(), listed.end(), [](const auto& d) { return d.identified; });
    ASSERT_NE(other, listed.end());
    NativeHidBackend watching(NativeHidBackend::Ids{other->vendorId, other->productId});
    std::vector<std::string> ofThatDevice;
    for (const auto& device : watching.enumerate()) {
        if (device.vendorId != other->vendorId || device.productId != other->productId) continue;
        ofThatDevice.push_back(device.path);
        EXPECT_NE(device.identity, device.path + "#0");
    }
    std::vector<std::string> witnessed = watching.witnessedPaths();
    std::sort(ofThatDevice.begin(), ofThatDevice.end());
    std::sort(witnessed.begin(), witnessed.end());
    EXPECT_EQ(witnessed, ofThatDevice);
}

}  // namespace
}  // namespace kt17

namespace kt17 {
namespace {

// One program per device: two backends stand for two programs (the window
// and kt17ctl). Whichever opens a device second is refused as busy, in
// either order, while one backend's own handles (the feature handle and the
// input-report reader's) share its mark, held until the last of them closes.
TEST(WinHidBackendTest, ASecondProgramIsRefusedAsBusyInEitherOrder) {
    NativeHidBackend first;
    NativeHidBackend second;
    const auto listed = first.enumerate();
    second.enumerate();
    std::optional<HidDeviceInfo> openable;
    for (const auto& device : listed) {
        if (!device.identified) continue;
        if (first.openTelling(device).device) {
            openable = device;
            break;
        }
    }
    if (!openable) GTEST_SKIP() << "no HID device here can be opened for reading and writing";

    for (NativeHidBackend* holder : {&first, &second}) {
        NativeHidBackend& other = holder == &first ? second : first;
        OpenedDevice features = holder->openTelling(*openable);
        ASSERT_NE(features.device, nullptr);
        OpenedDevice reader = holder->openTelling(*openable);
        EXPECT_NE(reader.device, nullptr);
        const OpenedDevice refused = other.openTelling(*openable);
        EXPECT_EQ(refused.device, nullptr);
        EXPECT_EQ(refused.failure, OpenFailure::Busy);
        features.device.reset();
        EXPECT_EQ(other.openTelling(*openable).failure, OpenFailure::Busy);  // the reader's handle holds it
        reader.device.reset();
        EXPECT_EQ(other.openTelling(*openable).failure, OpenFailure::None);
    }
}

}  // namespace
}  // namespace kt17

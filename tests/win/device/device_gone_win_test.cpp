// A transfer that finds the device gone has the controller scan again, so
// its removal is reported although no notification came (one missed, or
// none to be had). The handles here are on a file, which answers no HID call
// at all, not even for the device's attributes: as a handle on a device that
// went does (the real unplug: tests/winehid).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/hid_controller.h"
#include "device/win/hid_device.h"
#include "sim/manual_event_loop.h"

namespace kt17 {
namespace {

class ScratchFile {
public:
    ScratchFile() {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        path_ = std::wstring(temp) + L"kt17-gone-" + std::to_wstring(::GetCurrentProcessId());
    }
    ~ScratchFile() { ::DeleteFileW(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    KernelHandle open(DWORD flags) const {
        return KernelHandle(::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, flags, nullptr));
    }

private:
    std::wstring path_;
};

// One device, listed until the test pulls it (no notification says so);
// the handles it opens are those of a device that went.
class VanishingBackend final : public HidBackend {
public:
    bool present = true;

    std::vector<HidDeviceInfo> enumerate() override {
        if (!present) return {};
        HidDeviceInfo info;
        info.path = "\\\\?\\hid#vid_ff4d&pid_f524#1";
        info.vendorId = 0xFF4D;
        info.productId = 0xF524;
        info.identity = info.path + "#1";
        return {info};
    }
    std::unique_ptr<HidDevice> open(const HidDeviceInfo&) override {
        return std::make_unique<NativeHidDevice>(file_.open(0), file_.open(FILE_FLAG_OVERLAPPED), NativeHidDevice::Lengths{25, 25});
    }

private:
    ScratchFile file_;
};

class NoNotifications final : public HotplugSource {
public:
    void start(std::function<void()>) override {}
};

class Removals final : public HidControllerEvents {
public:
    int removals = 0;
    bool HIDEnumerate(ControlledDevice&, int) override { return true; }
    void HIDArrival(ControlledDevice&) override {}
    void HIDRemoval(ControlledDevice&) override { ++removals; }
    void HIDDeviceChange() override {}
    void HIDDeviceCreateError(bool&, bool&) override {}
    void HIDDeviceData(ControlledDevice&) override {}
};

TEST(NativeHidDeviceGone, AFailedTransferOnAHandleThatNoLongerAnswersCountsItGone) {
    ScratchFile file;
    NativeHidDevice device(file.open(0), file.open(FILE_FLAG_OVERLAPPED), {25, 25});
    EXPECT_FALSE(device.gone());
    std::vector<std::uint8_t> report(25, 0);
    EXPECT_FALSE(device.setFeature(report));
    const DWORD transferError = device.lastError();
    EXPECT_NE(transferError, 0U);
    EXPECT_TRUE(device.gone());
    EXPECT_FALSE(device.stillThere());
    // From now on every call fails at once.
    EXPECT_EQ(device.getFeature(report), -1);
    EXPECT_EQ(device.lastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST(NativeHidDeviceGone, ATransferThatFindsTheDeviceGoneQueuesAScan) {
    sim::ManualEventLoop loop;
    VanishingBackend backend;
    NoNotifications hotplug;
    Removals events;
    HidController controller(backend, hotplug, loop, events);
    loop.runPending();
    ASSERT_EQ(controller.scansRun(), 1);
    ASSERT_EQ(controller.devices().size(), 1U);

    backend.present = false;  // pulled, and no notification comes
    std::vector<std::uint8_t> report(25, 0);
    EXPECT_FALSE(controller.devices()[0]->setFeature(report));
    EXPECT_EQ(controller.scansRun(), 1);  // never inside the transfer
    loop.runPending();
    EXPECT_EQ(controller.scansRun(), 2);
    EXPECT_EQ(events.removals, 1);
    EXPECT_TRUE(controller.devices().empty());
}

}  // namespace
}  // namespace kt17

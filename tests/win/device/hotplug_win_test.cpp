#include "device/win/device_notification_watcher.h"  // windows.h, which dbt.h needs first

#include <dbt.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "device/hotplug_factory.h"
#include "device/win/hid_backend.h"
#include "device/win/hotplug_factory.h"
#include "sim/manual_event_loop.h"
#include "sim/sim_backend.h"

namespace kt17 {
namespace {

// A class no device has: the system's own notifications (wine adds its
// virtual HID mouse and keyboard whenever a session starts) cannot mix with
// the messages a test sends.
constexpr GUID kQuietClass = {0x6b17a0c1, 0x35d2, 0x4f0e, {0x9a, 0x41, 0x17, 0x00, 0x4d, 0xf5, 0x24, 0x17}};

void PumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Handles this thread's messages as they come until done() holds or the
// time is up; true when done() held.
template <typename Done>
bool PumpUntil(Done done, DWORD limitMs) {
    const ULONGLONG end = ::GetTickCount64() + limitMs;
    while (!done()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        PumpMessages();
    }
    return true;
}

class SilentPeripheral final : public sim::SimPeripheral {
public:
    bool onSetFeature(std::span<const std::uint8_t>) override { return true; }
    int onGetFeature(std::span<std::uint8_t>) override { return -1; }
};

struct NotificationCase {
    const char* name;
    WPARAM event;
    DWORD deviceType;  // 0: no broadcast header
    int expectedCalls;
};

void PrintTo(const NotificationCase& row, std::ostream* out) { *out << row.name; }

class DeviceNotificationWatcherTest : public ::testing::TestWithParam<NotificationCase> {};

// The messages the system sends the window, each answered with the number
// of onChange calls it must make.
TEST_P(DeviceNotificationWatcherTest, CountsInterfaceArrivalsAndRemovalsOnly) {
    const NotificationCase& c = GetParam();
    auto watcher = DeviceNotificationWatcher::create(kQuietClass);
    ASSERT_NE(watcher, nullptr) << "no device notifications: RegisterDeviceNotificationW failed";
    int calls = 0;
    watcher->start([&] { ++calls; });

    DEV_BROADCAST_DEVICEINTERFACE_W broadcast{};
    broadcast.dbcc_size = sizeof broadcast;
    broadcast.dbcc_devicetype = c.deviceType;
    const LPARAM data = c.deviceType == 0 ? 0 : reinterpret_cast<LPARAM>(&broadcast);
    ::SendMessageW(watcher->window(), WM_DEVICECHANGE, c.event, data);
    EXPECT_EQ(calls, 0);  // not inside the system's notification
    PumpMessages();
    EXPECT_EQ(calls, c.expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, DeviceNotificationWatcherTest,
    ::testing::Values(NotificationCase{"InterfaceArrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, 1},
                      NotificationCase{"InterfaceRemoval", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, 1},
                      NotificationCase{"VolumeArrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0},
                      NotificationCase{"QueryRemove", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE, 0},
                      NotificationCase{"NodesChanged", DBT_DEVNODES_CHANGED, 0, 0},
                      NotificationCase{"ArrivalWithoutHeader", DBT_DEVICEARRIVAL, 0, 0}),
    [](const ::testing::TestParamInfo<NotificationCase>& row) { return std::string(row.param.name); });

TEST(DeviceNotificationWatcherLifetimeTest, ANotificationLeftQueuedAtTheEndReachesNobody) {
    int calls = 0;
    {
        auto watcher = DeviceNotificationWatcher::create(kQuietClass);
        ASSERT_NE(watcher, nullptr);
        auto second = DeviceNotificationWatcher::create(kQuietClass);  // watchers live side by side
        ASSERT_NE(second, nullptr);
        watcher->start([&] { ++calls; });
        DEV_BROADCAST_DEVICEINTERFACE_W broadcast{};
        broadcast.dbcc_size = sizeof broadcast;
        broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        ::SendMessageW(watcher->window(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&broadcast));
    }
    PumpMessages();
    EXPECT_EQ(calls, 0);
}

TEST(HotplugFactoryWinTest, TakesTheSystemsNotifications) {
    NativeHidBackend backend;
    const HotplugChoice choice = makeHotplugSource(backend);
    ASSERT_NE(choice.source, nullptr);
    EXPECT_EQ(choice.kind, "device-notification");
}

// Where the registration for the system's notifications fails, the devices
// are listed again periodically, as on Linux without a udev monitor: a device
// plugged in and pulled out is still seen both times.
TEST(HotplugFactoryWinTest, WithoutTheSystemsNotificationsScansPeriodically) {
    sim::ManualEventLoop unused;  // the simulated backend's own notifications are not listened to
    sim::SimBackend backend(unused);
    const HotplugChoice choice = makeHotplugSource(backend, [] { return std::unique_ptr<HotplugSource>(); });
    ASSERT_NE(choice.source, nullptr);
    EXPECT_EQ(choice.kind, "polling");
    int changes = 0;
    choice.source->start([&] { ++changes; });

    const auto plugged = backend.plug(0xFF4D, 0xF524, std::make_shared<SilentPeripheral>());
    EXPECT_TRUE(PumpUntil([&] { return changes == 1; }, 5000)) << "the arrival was never seen";
    backend.unplug(plugged);
    EXPECT_TRUE(PumpUntil([&] { return changes == 2; }, 5000)) << "the removal was never seen";
    PumpUntil([] { return false; }, 1200);  // nothing more changed: nothing more is said
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kt17

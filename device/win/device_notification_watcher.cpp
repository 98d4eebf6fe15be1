#include "device/win/device_notification_watcher.h"

#include <dbt.h>
#include "device/win/hid_api.h"

#include <exception>
#include <utility>

#include "device/guarded_call.h"

namespace kt17 {
namespace {

// A counted arrival or removal: one of a device interface (the registration
// asks for nothing else, but the check costs nothing).
bool IsInterfaceChange(WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    return header != nullptr && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
}

}  // namespace

std::unique_ptr<DeviceNotificationWatcher> DeviceNotificationWatcher::create() {
    GUID hidClass{};
    ::HidD_GetHidGuid(&hidClass);
    return create(hidClass);
}

std::unique_ptr<DeviceNotificationWatcher> DeviceNotificationWatcher::create(const GUID& interfaceClass) {
    std::unique_ptr<DeviceNotificationWatcher> watcher(new DeviceNotificationWatcher);
    if (!watcher->build(interfaceClass)) return nullptr;
    return watcher;
}

bool DeviceNotificationWatcher::build(const GUID& interfaceClass) {
    try {
        window_ = std::make_unique<MessageWindow>(
            [this](UINT message, WPARAM wParam, LPARAM lParam) { handle(message, wParam, lParam); },
            WM_DEVICECHANGE);
    } catch (const std::exception&) {
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    registration_ = ::RegisterDeviceNotificationW(window_->hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return registration_ != nullptr;
}

DeviceNotificationWatcher::~DeviceNotificationWatcher() {
    if (registration_ != nullptr) ::UnregisterDeviceNotification(registration_);
}

void DeviceNotificationWatcher::start(std::function<void()> onChange) { onChange_ = std::move(onChange); }

void DeviceNotificationWatcher::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // The system's notification returns at once; the change is handled from
    // a message of the window's own, like any other event.
    if (message == WM_DEVICECHANGE) {
        if (IsInterfaceChange(wParam, lParam)) window_->post(kChangeMessage);
    } else if (message == kChangeMessage && onChange_) {
        RunGuardedAs("hot-plug notification", [&] { onChange_(); });
    }
}

}  // namespace kt17

#include "device/win/device_notification_watcher.h"

#include <dbt.h>
#include "device/win/hid_api.h"

#include <cstdio>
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
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    // One class per watcher, so watchers come and go independently.
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"kt17.hotplug.%p", static_cast<void*>(this));
    className_ = name;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DeviceNotificationWatcher::WindowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className_.c_str();
    classRegistered_ = ::RegisterClassExW(&windowClass) != 0;
    if (!classRegistered_) return false;

    window_ = ::CreateWindowExW(0, className_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
    if (window_ == nullptr) return false;

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    registration_ = ::RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return registration_ != nullptr;
}

DeviceNotificationWatcher::~DeviceNotificationWatcher() {
    if (registration_ != nullptr) ::UnregisterDeviceNotification(registration_);
    if (window_ != nullptr) ::DestroyWindow(window_);
    if (classRegistered_) ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
}

void DeviceNotificationWatcher::start(std::function<void()> onChange) { onChange_ = std::move(onChange); }

LRESULT CALLBACK DeviceNotificationWatcher::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* watcher = reinterpret_cast<DeviceNotificationWatcher*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watcher == nullptr || watcher->window_ != window) return ::DefWindowProcW(window, message, wParam, lParam);
    return watcher->handle(message, wParam, lParam);
}

LRESULT DeviceNotificationWatcher::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE) {
        if (IsInterfaceChange(wParam, lParam)) ::PostMessageW(window_, kChangeMessage, 0, 0);
        return TRUE;
    }
    if (message == kChangeMessage) {
        if (onChange_) RunGuardedAs("hot-plug notification", [&] { onChange_(); });
        return 0;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace kt17

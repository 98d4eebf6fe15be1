#pragma once

#include <functional>
#include <memory>

#include "device/hotplug_source.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "device/win/message_window.h"

namespace kt17 {

// Hot-plug through the system's device notifications: a message window of
// the watcher's own, on the thread that creates it (the UI thread), is
// registered for arrivals and removals of HID interfaces (or of another
// interface class given). Each
// WM_DEVICECHANGE arrival or removal makes one onChange call, made from a
// message the window posts to itself: the system's notification returns at
// once, and the scan that follows runs from the message loop like any other
// event.
class DeviceNotificationWatcher final : public HotplugSource {
public:
    // Nothing when the window or the registration cannot be made (under wine
    // the registration needs a display).
    static std::unique_ptr<DeviceNotificationWatcher> create();
    // The same for the interfaces of another class.
    static std::unique_ptr<DeviceNotificationWatcher> create(const GUID& interfaceClass);

    ~DeviceNotificationWatcher() override;
    DeviceNotificationWatcher(const DeviceNotificationWatcher&) = delete;
    DeviceNotificationWatcher& operator=(const DeviceNotificationWatcher&) = delete;

    void start(std::function<void()> onChange) override;

    // The window the notifications reach.
    HWND window() const { return window_ != nullptr ? window_->hwnd() : nullptr; }

    // Posted by the window to itself for each notification it counts.
    static constexpr UINT kChangeMessage = WM_APP + 0x117;

private:
    DeviceNotificationWatcher() = default;
    bool build(const GUID& interfaceClass);
    void handle(UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<MessageWindow> window_;
    HDEVNOTIFY registration_ = nullptr;
    std::function<void()> onChange_;
};

}  // namespace kt17

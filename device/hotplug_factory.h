#pragma once

#include <memory>
#include <string>

#include "device/hid_transport.h"
#include "device/hotplug_source.h"

namespace kt17 {

struct HotplugChoice {
    std::unique_ptr<HotplugSource> source;
    // Linux: "udev", "kernel" (a udev monitor on that event source) or
    // "polling"; Windows: "device-notification", or "polling" when the
    // system's notifications cannot be had ("none" if no timer can be either).
    std::string kind;
};

// The system's own device notification: on Linux a udev monitor where one
// can be created and enabled, on Windows RegisterDeviceNotificationW; else
// periodic re-enumeration of backend (which must outlive the source). Says
// on stderr which one it took.
HotplugChoice makeHotplugSource(HidBackend& backend);

}  // namespace kt17

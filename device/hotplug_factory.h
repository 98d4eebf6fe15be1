#pragma once

#include <memory>
#include <string>

#include "device/hid_transport.h"
#include "device/hotplug_source.h"

namespace kt17 {

struct HotplugChoice {
    std::unique_ptr<HotplugSource> source;
    // Linux: "udev", "kernel" (a udev monitor on that event source) or
    // "polling"; Windows: "device-notification", or "none" when the system's
    // notifications cannot be had.
    std::string kind;
};

// The system's own device notification: on Linux a udev monitor where one
// can be created and enabled, else periodic re-enumeration of backend (which
// must outlive the source); on Windows RegisterDeviceNotificationW. Says on
// stderr which one it took.
HotplugChoice makeHotplugSource(HidBackend& backend);

}  // namespace kt17

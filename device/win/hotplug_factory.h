#pragma once

#include <functional>
#include <memory>

#include "device/hotplug_factory.h"

namespace kt17 {

// The system's device notifications as the factory asks for them: nothing
// when the registration fails.
using DeviceNotifications = std::function<std::unique_ptr<HotplugSource>()>;

// makeHotplugSource with the notifications given: those where they can be
// had, else periodic re-enumeration of backend (which must outlive the
// source), as on Linux without a udev monitor.
HotplugChoice makeHotplugSource(HidBackend& backend, const DeviceNotifications& notifications);

}  // namespace kt17

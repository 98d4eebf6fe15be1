#pragma once

#include <memory>
#include <string>

#include "device/hid_transport.h"
#include "device/hotplug_source.h"

namespace kt17 {

struct HotplugChoice {
    std::unique_ptr<HotplugSource> source;
    std::string kind;  // "udev", "kernel" (a udev monitor on that event source) or "polling"
};

// The system's own device notification where a udev monitor can be created
// and enabled, else periodic re-enumeration of backend (which must outlive
// the source). Says on stderr which one it took.
HotplugChoice makeHotplugSource(HidBackend& backend);

}  // namespace kt17

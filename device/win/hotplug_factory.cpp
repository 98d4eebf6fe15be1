#include "device/win/hotplug_factory.h"

#include <cstdio>

#include "device/guarded_call.h"
#include "device/win/device_notification_watcher.h"
#include "device/polling_watcher.h"

namespace kt17 {
namespace {

// Where not even a timer can be had: the first scan still runs, later
// changes go unseen but for a transfer that finds the device gone.
class SilentHotplugSource final : public HotplugSource {
public:
    void start(std::function<void()>) override {}
};

}  // namespace

HotplugChoice makeHotplugSource(HidBackend& backend, const DeviceNotifications& notifications) {
    HotplugChoice choice;
    if (auto watcher = notifications()) {
        choice.kind = "device-notification";
        choice.source = std::move(watcher);
    } else if (!RunGuardedAs("periodic scans", [&] { choice.source = std::make_unique<PollingWatcher>(backend); })) {
        choice.kind = "none";
        choice.source = std::make_unique<SilentHotplugSource>();
    } else {
        choice.kind = "polling";
    }
    std::fprintf(stderr, "kt17: hot-plug notifications: %s\n", choice.kind.c_str());
    return choice;
}

HotplugChoice makeHotplugSource(HidBackend& backend) {
    return makeHotplugSource(backend, [] { return std::unique_ptr<HotplugSource>(DeviceNotificationWatcher::create()); });
}

}  // namespace kt17

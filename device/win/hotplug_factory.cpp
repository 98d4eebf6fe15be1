#include <cstdio>

#include "device/hotplug_factory.h"
#include "device/win/device_notification_watcher.h"

namespace kt17 {
namespace {

// Where the system's notifications cannot be had: the first scan still runs,
// later changes go unseen.
class SilentHotplugSource final : public HotplugSource {
public:
    void start(std::function<void()>) override {}
};

}  // namespace

HotplugChoice makeHotplugSource(HidBackend&) {
    HotplugChoice choice;
    if (auto watcher = DeviceNotificationWatcher::create()) {
        choice.kind = "device-notification";
        choice.source = std::move(watcher);
    } else {
        choice.kind = "none";
        choice.source = std::make_unique<SilentHotplugSource>();
    }
    std::fprintf(stderr, "kt17: hot-plug notifications: %s\n", choice.kind.c_str());
    return choice;
}

}  // namespace kt17

/*
 * Picks the source of hot-plug notifications, the udev monitor if it can be set up and polling
 * through the backend otherwise, and names the choice on stderr.
 */
#include "device/hotplug_factory.h"

#include <cstdio>

#include "device/polling_watcher.h"
#include "device/linux/udev_watcher.h"

namespace kt17 {

HotplugChoice makeHotplugSource(HidBackend& backend) {
    HotplugChoice choice;
    if (auto watcher = UdevWatcher::create()) {
        // Read before the move below, which leaves watcher empty.
        choice.kind = watcher->eventSource();
        choice.source = std::move(watcher);
    } else {
        choice.kind = "polling";
        choice.source = std::make_unique<PollingWatcher>(backend);
    }
    std::fprintf(stderr, "kt17: hot-plug notifications: %s\n", choice.kind.c_str());
    return choice;
}

}  // namespace kt17

#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/hotplug_source.h"

struct udev;
struct udev_monitor;
class QSocketNotifier;
class QTimer;

namespace kt17 {

// Hot-plug through a libudev monitor on the hidraw subsystem, its socket on a
// QSocketNotifier of the thread that creates the watcher. Every device event
// received makes one onChange call.
//
// The kernel sends a "remove" uevent before the device leaves sysfs, and a
// loaded machine can hold the two apart, so the scan that the event starts
// may still list the device. After every "remove" the watcher therefore
// looks at the device's sysfs entry again, every kLookAgainEvery, and once
// the entry is gone (or stands for a new device) makes one more onChange
// call. An entry still there after kLookAgainFor is taken to be alive.
class UdevWatcher final : public HotplugSource {
public:
    static constexpr std::chrono::milliseconds kLookAgainEvery{20};
    static constexpr std::chrono::milliseconds kLookAgainFor{10000};

    // "udev" where udevd runs (its events come after udevd has set the node
    // up), "kernel" where it does not: the "udev" source would stay silent.
    static std::string defaultEventSource();

    // Nothing when no monitor can be created or enabled.
    static std::unique_ptr<UdevWatcher> create(const std::string& eventSource = defaultEventSource());

    ~UdevWatcher() override;
    UdevWatcher(const UdevWatcher&) = delete;
    UdevWatcher& operator=(const UdevWatcher&) = delete;

    void start(std::function<void()> onChange) override;

    // "udev" or "kernel".
    const std::string& eventSource() const { return eventSource_; }

private:
    struct UdevDeleter {
        void operator()(udev* context) const;
    };
    struct MonitorDeleter {
        void operator()(udev_monitor* monitor) const;
    };

    UdevWatcher(std::unique_ptr<udev, UdevDeleter> context,
                std::unique_ptr<udev_monitor, MonitorDeleter> monitor, std::string eventSource);
    // A device said to be leaving, as its sysfs entry was at the "remove".
    struct Leaving {
        std::string syspath;
        ino_t inode = 0;
        std::chrono::steady_clock::time_point since;
    };

    void drainEvents();
    void notifyChange();
    void watchLeaving(const char* syspath);
    void lookAgain();

    std::unique_ptr<udev, UdevDeleter> context_;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QTimer> lookAgainTimer_;
    std::vector<Leaving> leaving_;
    std::function<void()> onChange_;
    std::string eventSource_;
};

}  // namespace kt17

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "device/hotplug_source.h"

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace kt17 {

// Hot-plug through a libudev monitor on the hidraw subsystem, its socket on a
// QSocketNotifier of the thread that creates the watcher. Every device event
// received makes one onChange call.
class UdevWatcher final : public HotplugSource {
public:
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
    void drainEvents();
    void notifyChange();

    std::unique_ptr<udev, UdevDeleter> context_;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onChange_;
    std::string eventSource_;
};

}  // namespace kt17

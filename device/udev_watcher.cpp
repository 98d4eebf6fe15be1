#include "device/udev_watcher.h"

#include <libudev.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>

#include "device/guarded_call.h"

namespace kt17 {

void UdevWatcher::UdevDeleter::operator()(udev* context) const { udev_unref(context); }

void UdevWatcher::MonitorDeleter::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

std::string UdevWatcher::defaultEventSource() {
    return ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
}

std::unique_ptr<UdevWatcher> UdevWatcher::create(const std::string& eventSource) {
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context) return nullptr;
    std::unique_ptr<udev_monitor, MonitorDeleter> monitor(
        udev_monitor_new_from_netlink(context.get(), eventSource.c_str()));
    if (!monitor) return nullptr;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor.get()) < 0 || udev_monitor_get_fd(monitor.get()) < 0) {
        return nullptr;
    }
    return std::unique_ptr<UdevWatcher>(
        new UdevWatcher(std::move(context), std::move(monitor), eventSource));
}

UdevWatcher::UdevWatcher(std::unique_ptr<udev, UdevDeleter> context,
                         std::unique_ptr<udev_monitor, MonitorDeleter> monitor,
                         std::string eventSource)
    : context_(std::move(context)), monitor_(std::move(monitor)),
      eventSource_(std::move(eventSource)) {}

// The notifier goes first: it must not outlive the socket it watches.
UdevWatcher::~UdevWatcher() { notifier_.reset(); }

void UdevWatcher::start(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    if (notifier_) return;
    notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_.get()),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { drainEvents(); });
}

void UdevWatcher::drainEvents() {
    // The socket is non-blocking: read until it is empty, so that a burst of
    // events does not leave any waiting for another activation.
    for (;;) {
        errno = 0;
        udev_device* device = udev_monitor_receive_device(monitor_.get());
        if (device == nullptr) {
            // Events were dropped when the socket overflowed: one rescan
            // catches up with whatever they said.
            if (errno == ENOBUFS) notifyChange();
            return;
        }
        udev_device_unref(device);
        notifyChange();
    }
}

void UdevWatcher::notifyChange() {
    if (onChange_) RunGuardedAs("hot-plug handler", onChange_);
}

}  // namespace kt17

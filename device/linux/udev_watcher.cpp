/*
 * Turns libudev's hidraw events into onChange_ calls and follows up on removals. When the socket
 * becomes readable, drainEvents takes each event, hands a "remove" to watchLeaving and then
 * notifies. watchLeaving fills leaving_ and starts the timer; lookAgain empties the list, stops
 * the timer and notifies again once an entry has left. Both run from Qt events in the thread that
 * called start(), which is why leaving_ has no lock.
 */
#include "device/linux/udev_watcher.h"

#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <string_view>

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
    // The filter goes in before receiving is enabled, so it already applies to the first event. On
    // failure the monitor is released before the context, as locals are destroyed in reverse
    // order.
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
UdevWatcher::~UdevWatcher() {
    notifier_.reset();
    lookAgainTimer_.reset();
}

void UdevWatcher::start(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    // A second start() only replaces the callback: the running notifier and timer reach it through
    // onChange_.
    if (notifier_) return;
    lookAgainTimer_ = std::make_unique<QTimer>();
    lookAgainTimer_->setInterval(kLookAgainEvery);
    QObject::connect(lookAgainTimer_.get(), &QTimer::timeout, lookAgainTimer_.get(), [this] { lookAgain(); });
    notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_.get()),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { drainEvents(); });
}

void UdevWatcher::drainEvents() {
    // The socket is non-blocking: read until it is empty, so that a burst of
    // events does not leave any waiting for another activation.
    for (;;) {
        // Cleared so that an ENOBUFS left by an earlier call cannot pass for a socket overflow and
        // cause a needless rescan.
        errno = 0;
        udev_device* device = udev_monitor_receive_device(monitor_.get());
        if (device == nullptr) {
            // Events were dropped when the socket overflowed: one rescan
            // catches up with whatever they said.
            if (errno == ENOBUFS) notifyChange();
            return;
        }
        const char* action = udev_device_get_action(device);
        if (action != nullptr && std::string_view(action) == "remove") {
            // Done before the unref, as the path string belongs to the device, and before the
            // callback, so the inode is noted as close to the event as possible.
            watchLeaving(udev_device_get_syspath(device));
        }
        udev_device_unref(device);
        notifyChange();
    }
}

void UdevWatcher::watchLeaving(const char* syspath) {
    struct stat entry {};
    // Already gone: the scan this event starts cannot list it.
    if (syspath == nullptr || ::stat(syspath, &entry) != 0) return;
    leaving_.push_back({syspath, entry.st_ino, std::chrono::steady_clock::now()});
    // Starting an active QTimer restarts its interval, so removals arriving less than 20 ms apart
    // would keep putting the next look off.
    if (!lookAgainTimer_->isActive()) lookAgainTimer_->start();
}

void UdevWatcher::lookAgain() {
    const auto now = std::chrono::steady_clock::now();
    bool left = false;
    std::erase_if(leaving_, [&](const Leaving& device) {
        struct stat entry {};
        // The path alone is not enough: if inode 812 was noted and the path now shows 977, the old
        // device has left and a new one took its place.
        if (::stat(device.syspath.c_str(), &entry) != 0 || entry.st_ino != device.inode) {
            left = true;
            return true;
        }
        // An entry that outlasts the limit is dropped without setting left, so it causes no call.
        return now - device.since >= kLookAgainFor;
    });
    if (leaving_.empty()) lookAgainTimer_->stop();
    // Several departures found in one tick make a single call, made last, when the list and the
    // timer are already settled.
    if (left) notifyChange();
}

void UdevWatcher::notifyChange() {
    if (onChange_) RunGuardedAs("hot-plug handler", onChange_);
}

}  // namespace kt17

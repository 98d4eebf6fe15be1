#include "device/polling_watcher.h"

#include <QTimer>

#include <cstdio>
#include <exception>

namespace kt17 {

PollingWatcher::PollingWatcher(HidBackend& backend, std::chrono::milliseconds interval)
    : backend_(backend), timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(interval);
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { pollOnce(); });
}

PollingWatcher::~PollingWatcher() = default;

void PollingWatcher::start(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    lastSeen_ = presentIdentities();
    timer_->start();
}

void PollingWatcher::pollOnce() {
    auto present = presentIdentities();
    if (present == lastSeen_) return;
    lastSeen_ = std::move(present);
    if (!onChange_) return;
    try {
        onChange_();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kt17: hot-plug handler failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "kt17: hot-plug handler failed\n");
    }
}

std::set<std::string> PollingWatcher::presentIdentities() {
    std::set<std::string> identities;
    for (const auto& device : backend_.enumerate()) identities.insert(device.identity);
    return identities;
}

}  // namespace kt17

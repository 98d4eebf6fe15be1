#include "device/polling_watcher.h"

#include "device/guarded_call.h"
#include "device/periodic_timer.h"

namespace kt17 {

PollingWatcher::PollingWatcher(HidBackend& backend, std::chrono::milliseconds interval)
    : backend_(backend), timer_(std::make_unique<PeriodicTimer>(interval, [this] { pollOnce(); })) {}

PollingWatcher::~PollingWatcher() = default;

void PollingWatcher::start(std::function<void()> onChange) {
    onChange_ = std::move(onChange);
    lastSeen_ = presentIdentities().value_or(std::set<std::string>{});
    timer_->start();
}

void PollingWatcher::pollOnce() {
    auto present = presentIdentities();
    // A listing that failed says nothing about what changed; the next tick asks again.
    if (!present || *present == lastSeen_) return;
    lastSeen_ = std::move(*present);
    if (onChange_) RunGuardedAs("hot-plug handler", onChange_);
}

std::optional<std::set<std::string>> PollingWatcher::presentIdentities() {
    // Runs from a timer tick: nothing the backend throws may reach the event loop.
    std::set<std::string> identities;
    const bool listed = RunGuardedAs("listing HID devices", [&] {
        for (const auto& device : backend_.enumerate()) identities.insert(device.identity);
    });
    if (!listed) return std::nullopt;
    return identities;
}

}  // namespace kt17

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "device/hid_transport.h"
#include "device/hotplug_source.h"

namespace kt17 {

class PeriodicTimer;

// Hot-plug where the system's notifications cannot be had (Linux: no udev
// monitor, in containers or without netlink; Windows: the registration for
// device notifications failed): the backend is enumerated periodically, and
// a change is reported only when the set of present devices (by identity)
// differs from the last one seen.
class PollingWatcher final : public HotplugSource {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{500};

    explicit PollingWatcher(HidBackend& backend, std::chrono::milliseconds interval = kDefaultInterval);
    ~PollingWatcher() override;
    PollingWatcher(const PollingWatcher&) = delete;
    PollingWatcher& operator=(const PollingWatcher&) = delete;

    // Takes the present devices as the starting point and starts the timer.
    void start(std::function<void()> onChange) override;

    // One enumeration and comparison, as a timer tick does it.
    void pollOnce();

private:
    // Nothing when the backend could not list its devices.
    std::optional<std::set<std::string>> presentIdentities();

    HidBackend& backend_;
    std::unique_ptr<PeriodicTimer> timer_;
    std::function<void()> onChange_;
    std::set<std::string> lastSeen_;
};

}  // namespace kt17

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/event_loop.h"
#include "device/hid_transport.h"
#include "device/hotplug_source.h"
#include "sim/sim_peripheral.h"

namespace kt17::sim {

// Change notifications of the simulated backend. Each plug or unplug posts
// one notification on the event loop, as a real watcher's socket would
// deliver it; notify() posts one more by hand.
class SimHotplug final : public HotplugSource {
public:
    explicit SimHotplug(EventLoop& loop);
    ~SimHotplug() override;
    SimHotplug(const SimHotplug&) = delete;
    SimHotplug& operator=(const SimHotplug&) = delete;

    void start(std::function<void()> onChange) override;
    void notify();

private:
    std::function<void()> onChange_;
    LoopScope scope_;  // queued notifications die with it
};

struct SimPlugOptions {
    bool identified = true;  // false: listed, but its ids cannot be read
    bool openFails = false;  // every open fails (no access to the node)
};

// Simulated HID devices that a test plugs in and unplugs in any order. The
// listing is in plug order; every plug is a new identity. Handles opened on
// a device that has gone fail every call. One lock serialises every call
// into the peripherals, which the UI thread (feature reports) and the
// input-report readers share.
class SimBackend final : public HidBackend {
public:
    struct Plug {
        std::uint64_t id = 0;
    };

    // Its change notifications are posted on loop.
    explicit SimBackend(EventLoop& loop);
    ~SimBackend() override;
    SimBackend(const SimBackend&) = delete;
    SimBackend& operator=(const SimBackend&) = delete;

    SimHotplug& hotplug() { return hotplug_; }

    Plug plug(std::uint16_t vendorId, std::uint16_t productId, std::shared_ptr<SimPeripheral> peripheral,
              SimPlugOptions options = {});
    void unplug(Plug device);
    void setOpenFails(Plug device, bool fails);
    void setIdentified(Plug device, bool identified);
    // Successful opens of the device so far.
    int opens(Plug device) const;
    // The enumeration entry of a device still plugged in.
    HidDeviceInfo info(Plug device) const;

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override;

private:
    struct Shared;
    struct Slot;
    class Handle;
    std::shared_ptr<Slot> find(Plug device) const;

    std::shared_ptr<Shared> shared_;
    SimHotplug hotplug_;
};

}  // namespace kt17::sim

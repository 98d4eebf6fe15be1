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
    bool heldElsewhere = false;  // another program has it: every open is refused as busy
};

// Simulated HID devices that a test plugs in and unplugs in any order. The
// listing is in plug order; every plug is a new identity. Handles opened on
// a device that has gone fail every call. Calls into one peripheral are
// serialised by a lock of that peripheral's (the UI thread's feature reports
// and the input-report reader share it; a peripheral plugged in again keeps
// its lock), while different peripherals answer at the same time, as
// instruments on their own USB ports do. unplug() waits for a transfer in
// flight on that peripheral and may be called from inside one (a hook of
// the peripheral's).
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
    void setHeldElsewhere(Plug device, bool held);
    void setIdentified(Plug device, bool identified);
    // Successful opens of the device so far.
    int opens(Plug device) const;
    // The enumeration entry of a device still plugged in.
    HidDeviceInfo info(Plug device) const;

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override;
    OpenedDevice openTelling(const HidDeviceInfo& device) override;

private:
    struct Shared;
    struct Slot;
    class Handle;
    std::shared_ptr<Slot> find(Plug device) const;

    std::shared_ptr<Shared> shared_;
    SimHotplug hotplug_;
};

}  // namespace kt17::sim

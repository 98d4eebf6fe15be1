/*
 * Keeps simulated HID devices in a list that grows and never shrinks: unplugging marks an entry as
 * gone and leaves it in place. plug() and unplug() change the list and then post a change
 * notification. enumerate() lists the entries still plugged in, and opening one by its path gives
 * a handle that passes reports to the peripheral behind it. The list and the settings of its
 * entries share one lock, while transfers run under a lock of the peripheral's.
 */
#include "sim/sim_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace kt17::sim {

SimHotplug::SimHotplug(EventLoop& loop) : scope_(loop) {}
SimHotplug::~SimHotplug() = default;

void SimHotplug::start(std::function<void()> onChange) { onChange_ = std::move(onChange); }

void SimHotplug::notify() {
    // onChange_ is looked up when the call runs, not when it is posted, so a notification queued
    // before start() still reaches a handler set in the meantime. With no handler it does nothing.
    scope_.post([this] {
        if (onChange_) onChange_();
    });
}

struct SimBackend::Slot {
    HidDeviceInfo info;
    std::shared_ptr<SimPeripheral> peripheral;
    // Shared by every slot of the same peripheral; taken before the
    // backend's own lock, never after it.
    std::shared_ptr<std::recursive_mutex> peripheralMutex;
    // Cleared with both locks held, so holding either one is enough for a steady reading: handles
    // read it under peripheralMutex, enumerate() and openTelling() under the backend's lock.
    std::atomic<bool> plugged{true};
    // These settings are read when a device is opened, so changing them leaves handles that are
    // already open as they were.
    bool openFails = false;
    bool heldElsewhere = false;
    int opens = 0;
};

struct SimBackend::Shared {
    mutable std::mutex mutex;
    // Because gone entries stay, a Plug can still be asked for its opens() after unplugging, and
    // plug() can find the lock of a peripheral that comes back.
    std::vector<std::shared_ptr<Slot>> entries;  // plugged and gone, in plug order
    std::uint64_t nextId = 1;
};

class SimBackend::Handle final : public HidDevice {
public:
    // Sharing the slot keeps the peripheral and its lock alive as long as the handle, even past
    // the end of the backend.
    explicit Handle(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

    int featureReportLength() override {
        std::lock_guard lock(*slot_->peripheralMutex);
        return slot_->plugged ? slot_->peripheral->featureReportLength() : 0;
    }

    bool setFeature(std::span<const std::uint8_t> report) override {
        std::lock_guard lock(*slot_->peripheralMutex);
        return slot_->plugged && !report.empty() && slot_->peripheral->onSetFeature(report);
    }

    int getFeature(std::span<std::uint8_t> report) override {
        std::lock_guard lock(*slot_->peripheralMutex);
        if (!slot_->plugged || report.empty()) return -1;
        const int written = slot_->peripheral->onGetFeature(report);
        if (written < 0) return -1;
        // The count is capped at the buffer's size, so a peripheral that claims to have written
        // more cannot send the caller past its end.
        return std::min(written, static_cast<int>(report.size()));
    }

    // Polls for an input report: returns its length, 0 when the time is up, or -1 once the device
    // is gone. The lock is held for each look and released during the sleep, so feature reports
    // get through while a reader waits. A timeout of 0 looks once.
    int readInput(std::span<std::uint8_t> report, int timeoutMs) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                std::lock_guard lock(*slot_->peripheralMutex);
                if (!slot_->plugged) return -1;
                if (auto input = slot_->peripheral->takeInputReport()) {
                    // The report has already left the peripheral's queue, so whatever does not fit
                    // the buffer is dropped, not kept for the next read.
                    const auto count = std::min(input->size(), report.size());
                    std::copy_n(input->begin(), count, report.begin());
                    return static_cast<int>(count);
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::shared_ptr<Slot> slot_;
};

SimBackend::SimBackend(EventLoop& loop) : shared_(std::make_shared<Shared>()), hotplug_(loop) {}
SimBackend::~SimBackend() = default;

SimBackend::Plug SimBackend::plug(std::uint16_t vendorId, std::uint16_t productId,
                                  std::shared_ptr<SimPeripheral> peripheral, SimPlugOptions options) {
    if (!peripheral) throw std::invalid_argument("a simulated device needs a peripheral");
    Plug plugged;
    {
        std::lock_guard lock(shared_->mutex);
        // Ids start at 1 and are not reused. The first device gets the path /sim/hidraw1 and the
        // identity sim-1; the same peripheral plugged in again gets new ones.
        plugged.id = shared_->nextId++;
        auto slot = std::make_shared<Slot>();
        const std::string number = std::to_string(plugged.id);
        slot->info.path = "/sim/hidraw" + number;
        slot->info.vendorId = vendorId;
        slot->info.productId = productId;
        slot->info.identity = "sim-" + number;
        slot->info.identified = options.identified;
        for (const auto& other : shared_->entries) {
            if (other->peripheral == peripheral) slot->peripheralMutex = other->peripheralMutex;
        }
        if (!slot->peripheralMutex) slot->peripheralMutex = std::make_shared<std::recursive_mutex>();
        // Moved only after the loop above, which still compares against it.
        slot->peripheral = std::move(peripheral);
        slot->openFails = options.openFails;
        slot->heldElsewhere = options.heldElsewhere;
        shared_->entries.push_back(std::move(slot));
    }
    // Posted once the entry is in the list and the lock is released, so a handler that enumerates
    // finds the new device and can take the lock.
    hotplug_.notify();
    return plugged;
}

// The caller must hold the backend's lock. Gone devices are found too; an id that was never given
// out throws.
std::shared_ptr<SimBackend::Slot> SimBackend::find(Plug device) const {
    const std::string identity = "sim-" + std::to_string(device.id);
    for (const auto& slot : shared_->entries)
        if (slot->info.identity == identity) return slot;
    throw std::invalid_argument("no such simulated device");
}

void SimBackend::unplug(Plug device) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(shared_->mutex);
        // The slot is looked up under the backend's lock, which is then released, because the
        // peripheral's lock has to be taken first when both are held.
        slot = find(device);
    }
    {
        // After the transfer in flight, if any; the lock is this thread's
        // already when a peripheral's hook unplugs from inside a transfer.
        std::lock_guard transfers(*slot->peripheralMutex);
        std::lock_guard lock(shared_->mutex);
        slot->plugged = false;
    }
    hotplug_.notify();
}

void SimBackend::setOpenFails(Plug device, bool fails) {
    std::lock_guard lock(shared_->mutex);
    find(device)->openFails = fails;
}

void SimBackend::setIdentified(Plug device, bool identified) {
    std::lock_guard lock(shared_->mutex);
    find(device)->info.identified = identified;
}

void SimBackend::setHeldElsewhere(Plug device, bool held) {
    std::lock_guard lock(shared_->mutex);
    find(device)->heldElsewhere = held;
}

int SimBackend::opens(Plug device) const {
    std::lock_guard lock(shared_->mutex);
    return find(device)->opens;
}

HidDeviceInfo SimBackend::info(Plug device) const {
    std::lock_guard lock(shared_->mutex);
    return find(device)->info;
}

std::vector<HidDeviceInfo> SimBackend::enumerate() {
    std::lock_guard lock(shared_->mutex);
    std::vector<HidDeviceInfo> listing;
    for (const auto& slot : shared_->entries) {
        if (!slot->plugged) continue;
        HidDeviceInfo entry = slot->info;
        // The ids are blanked in the copy alone. The slot keeps the real ones, so
        // setIdentified(true) brings them back in the next listing.
        if (!entry.identified) entry.vendorId = entry.productId = 0;
        listing.push_back(std::move(entry));
    }
    return listing;
}

std::unique_ptr<HidDevice> SimBackend::open(const HidDeviceInfo& device) {
    return openTelling(device).device;
}

OpenedDevice SimBackend::openTelling(const HidDeviceInfo& device) {
    std::lock_guard lock(shared_->mutex);
    for (const auto& slot : shared_->entries) {
        // The path alone decides. As each plug has its own, an entry listed before a replug does
        // not open the device's new incarnation.
        if (slot->info.path != device.path) continue;
        // Being gone or set to fail wins over being held elsewhere, and neither kind of refusal
        // adds to the count of opens.
        if (!slot->plugged || slot->openFails) return {nullptr, OpenFailure::Unavailable};
        if (slot->heldElsewhere) return {nullptr, OpenFailure::Busy};
        ++slot->opens;
        return {std::make_unique<Handle>(slot), OpenFailure::None};
    }
    return {nullptr, OpenFailure::Unavailable};
}

}  // namespace kt17::sim

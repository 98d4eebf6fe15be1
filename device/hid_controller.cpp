#include "device/hid_controller.h"

#include <algorithm>
#include <utility>

#include "device/guarded_call.h"

namespace kt17 {

HidController::HidController(HidBackend& backend, HotplugSource& hotplug, EventLoop& loop)
    : backend_(backend), scope_(loop) {
    // The source may outlive the controller and has no way to be told.
    hotplug.start(scope_.bind([this] { onChangeNotified(); }));
    scope_.post([this] { onChangeNotified(); });
}

HidController::HidController(HidBackend& backend, HotplugSource& hotplug, EventLoop& loop,
                             HidControllerEvents& events)
    : HidController(backend, hotplug, loop) {
    events_ = &events;
}

HidController::~HidController() {
    // Stop them all first, so they wind down together.
    for (auto& reader : readers_) reader->requestStop();
    readers_.clear();
}

std::vector<ControllerDevice*> HidController::devices() const { return listed_; }

void HidController::Enumerate() {
    if (events_ == nullptr) return;
    // A handler may open a modal loop in which a scan changes the list, so
    // the enumeration walks the list as it was when it began; no object is
    // ever freed, so every pointer stays valid.
    const std::vector<ControllerDevice*> snapshot = listed_;
    int index = 0;
    for (ControllerDevice* device : snapshot) {
        if (device->pluggedIn()) {
            bool goOn = false;
            RunGuardedAs("enumerate handler", [&] { goOn = events_->HIDEnumerate(*device, index); });
            if (!goOn) return;
        }
        ++index;
    }
}

void HidController::onChangeNotified() {
    ++scansPending_;
    // A notification arriving during a scan (from a modal loop inside a
    // handler) is served after that scan: scans never nest.
    if (!scanning_) runScans();
}

void HidController::runScans() {
    scanning_ = true;
    while (scansPending_ > 0) {
        --scansPending_;
        // A scan that fails part-way is over; the flag must still come down,
        // or no later notification would ever scan again.
        RunGuardedAs("scan", [&] { scanOnce(); });
    }
    scanning_ = false;
}

void HidController::scanOnce() {
    ++scansRun_;
    std::vector<HidDeviceInfo> listing;
    if (!RunGuardedAs("enumeration", [&] { listing = backend_.enumerate(); })) listing.clear();
    // The kernel sends a remove uevent before the device leaves sysfs, so a
    // device may still be listed that is gone: one we hold open is asked.
    std::erase_if(listing, [this](const HidDeviceInfo& info) {
        ControllerDevice* device = listedPlugged(info.identity);
        return device != nullptr && device->provesGone();
    });

    std::vector<HidDeviceInfo> usable;
    for (std::size_t i = 0; i < listing.size(); ++i)
        if (acceptable(i, listing)) usable.push_back(listing[i]);
    // Finished readers of devices that went are joined now; joining them is
    // immediate.
    std::erase_if(readers_, [](const auto& reader) { return reader->finished(); });

    bool changed = false;
    removeGone(listing, changed);
    addNew(usable, changed);
    const bool first = !firstScanDone_;
    firstScanDone_ = true;
    if ((changed || first) && events_ != nullptr) RunGuardedAs("device change handler", [&] { events_->HIDDeviceChange(); });
}

bool HidController::acceptable(std::size_t index, std::vector<HidDeviceInfo>& listing) {
    const HidDeviceInfo device = listing[index];
    if (device.identified || listedPlugged(device.identity) != nullptr) return true;
    if (events_ == nullptr) return false;
    // One retry at most when the handler asks for it: the device is listed
    // again and taken if it can be identified now.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool handled = false;
        bool retryCreate = false;
        RunGuardedAs("create error handler", [&] { events_->HIDDeviceCreateError(handled, retryCreate); });
        if (!retryCreate || attempt == 1) return false;
        std::vector<HidDeviceInfo> again;
        if (!RunGuardedAs("enumeration", [&] { again = backend_.enumerate(); })) return false;
        const auto found = std::find_if(again.begin(), again.end(),
                                        [&](const HidDeviceInfo& d) { return d.identity == device.identity; });
        if (found == again.end()) return false;
        if (found->identified) {
            listing[index] = *found;
            return true;
        }
    }
    return false;
}

void HidController::removeGone(const std::vector<HidDeviceInfo>& listing, bool& changed) {
    const auto present = [&](const std::string& identity) {
        return std::any_of(listing.begin(), listing.end(),
                           [&](const HidDeviceInfo& d) { return d.identity == identity; });
    };
    for (std::size_t i = listed_.size(); i-- > 0;) {
        ControllerDevice* device = listed_[i];
        if (device->pluggedIn()) {
            if (present(device->info().identity)) continue;
            device->markUnplugged();
            if (!device->checkedOut()) listed_.erase(listed_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        changed = true;
        if (events_ != nullptr) RunGuardedAs("removal handler", [&] { events_->HIDRemoval(*device); });
    }
}

void HidController::addNew(const std::vector<HidDeviceInfo>& listing, bool& changed) {
    for (const HidDeviceInfo& info : listing) {
        if (listedPlugged(info.identity) != nullptr) continue;
        owned_.push_back(std::make_unique<ControllerDevice>(
            backend_, info, [this](ControllerDevice& device) { startReader(device); },
            [this](ControllerDevice&) { queueScan(); }));
        ControllerDevice* device = owned_.back().get();
        listed_.push_back(device);
        changed = true;
        if (events_ != nullptr) RunGuardedAs("arrival handler", [&] { events_->HIDArrival(*device); });
    }
}

ControllerDevice* HidController::listedPlugged(const std::string& identity) const {
    const auto found = std::find_if(listed_.begin(), listed_.end(), [&](ControllerDevice* device) {
        return device->pluggedIn() && device->info().identity == identity;
    });
    return found == listed_.end() ? nullptr : *found;
}

void HidController::queueScan() {
    scope_.post([this] { onChangeNotified(); });
}

void HidController::startReader(ControllerDevice& device) {
    std::unique_ptr<HidDevice> handle;
    if (!RunGuardedAs("reader open", [&] { handle = backend_.open(device.info()); }) || !handle) return;
    ControllerDevice* target = &device;
    // The queued call is bound to this controller: it is dropped if the
    // controller is gone by the time the event loop gets to it.
    auto postToUi = [this](std::function<void()> task) { scope_.post(std::move(task)); };
    readers_.push_back(std::make_unique<InputReportReader>(
        std::move(handle), std::move(postToUi),
        [this, target](const InputReportReader::Report&) { deliverData(*target); }));
}

void HidController::deliverData(ControllerDevice& device) {
    if (events_ != nullptr) RunGuardedAs("device data handler", [&] { events_->HIDDeviceData(device); });
}

}  // namespace kt17

#pragma once

#include <memory>
#include <vector>

#include "device/controlled_device.h"
#include "device/controller_device.h"
#include "device/event_loop.h"
#include "device/hid_transport.h"
#include "device/hotplug_source.h"
#include "device/input_report_reader.h"

namespace kt17 {

// The HID device controller: keeps a list of the HID devices it knows, one
// object per plugging-in, rescans on every change notification and reports
// what changed to its event handlers, always in this order within a scan:
// create errors, removals (from the last list entry to the first), arrivals
// (each appended and announced before the next), then one device-change event
// if anything was removed or added, and always after the first scan.
//
// It knows nothing of the instrument. Every device object lives as long as
// the controller, so a handler's pointer to one never dangles; a checked-out
// device that goes stays listed, no longer plugged in, and is reported removed
// again at every later scan. Lives on the UI thread; all events run there.
class HidController final : public HidControllerOps {
public:
    // The first scan is queued now and runs once the event loop runs. The
    // events must be set (here or with setEvents) before that.
    HidController(HidBackend& backend, HotplugSource& hotplug, EventLoop& loop);
    HidController(HidBackend& backend, HotplugSource& hotplug, EventLoop& loop, HidControllerEvents& events);
    ~HidController() override;  // stops and joins every input-report reader
    HidController(const HidController&) = delete;
    HidController& operator=(const HidController&) = delete;

    void setEvents(HidControllerEvents& events) { events_ = &events; }

    void Enumerate() override;

    // The listed devices, in list order.
    std::vector<ControllerDevice*> devices() const;
    int scansRun() const { return scansRun_; }

private:
    void onChangeNotified();
    void runScans();
    void scanOnce();
    // True when listing[index] can be listed; raises the create error (and
    // the one retry the handler may ask for) for a device that cannot be
    // identified, updating its entry when the retry identifies it.
    bool acceptable(std::size_t index, std::vector<HidDeviceInfo>& listing);
    void removeGone(const std::vector<HidDeviceInfo>& listing, bool& changed);
    void addNew(const std::vector<HidDeviceInfo>& listing, bool& changed);
    ControllerDevice* listedPlugged(const std::string& identity) const;
    void startReader(ControllerDevice& device);
    // A scan after the running handler: for a device whose transfer found
    // it gone, so its removal is reported although no notification came.
    void queueScan();
    void deliverData(ControllerDevice& device);

    HidBackend& backend_;
    // Calls queued by the controller (the first scan, input reports handed
    // over by the readers) die with it; declared before the readers so it
    // outlives them.
    LoopScope scope_;
    HidControllerEvents* events_ = nullptr;
    // Every object ever created, in creation order; the list refers into it.
    std::vector<std::unique_ptr<ControllerDevice>> owned_;
    std::vector<ControllerDevice*> listed_;
    std::vector<std::unique_ptr<InputReportReader>> readers_;
    bool scanning_ = false;
    bool firstScanDone_ = false;
    int scansPending_ = 0;
    int scansRun_ = 0;
};

}  // namespace kt17

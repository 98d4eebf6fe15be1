/*
 * Keeps the shared link state and the window in step with controller events. An arrival enumerates
 * only while no device is active, whereas a device change drops the active device and enumerates
 * afresh; HIDEnumerate then picks the instrument. Each handler clears SerialRead and holds an
 * EventScope, whose depth count decides when afterEvent runs.
 */
#include "device/discovery.h"

#include <string>

namespace kt17 {

namespace {

const std::string kFirmwareLabel = "F1.19";
const std::string kModelSuffix = "17";
constexpr std::uint8_t kImageKind = 17;

}  // namespace

Discovery::EventScope::~EventScope() {
    // An arrival that enumerates takes depth_ to 2; the inner scope leaves it at 1 and returns,
    // the outer reaches 0 and runs the hook.
    if (--owner_.depth_ != 0 || !owner_.afterEvent) return;
    // Nothing may leave a destructor; the hook handles its own failures.
    try {
        owner_.afterEvent();
    } catch (...) {
    }
}

Discovery::Discovery(LinkState& link, FormView& view, HidControllerOps& controller)
    : link_(link), view_(view), controller_(controller) {}

bool Discovery::isInstrument(const ControlledDevice& device) {
    return device.vendorId() == kVendorId && device.productId() == kProductId;
}

bool Discovery::HIDEnumerate(ControlledDevice& device, int /*index*/) {
    EventScope scope(*this);
    link_.SerialRead = false;
    if (isInstrument(device)) {
        // A device change enumerates again after an arrival, so this flag prevents a second
        // announcement; HIDArrival clears it.
        if (!link_.ConnectAnnounced) {
            link_.ModelText = kModelSuffix;
            view_.setCaption("Прошивка версии " + kFirmwareLabel + " для квирон КТ-" + link_.ModelText);
            view_.appendLog("Квирон КТ-" + link_.ModelText + " подключен");
        }
        link_.ConnectAnnounced = true;
        link_.LinkPolled = false;
        // Enumeration goes on after a match, so with two instruments listed the later one ends up
        // active.
        link_.ActiveDevice = &device;
        // False for a device found again, which is already ours.
        device.CheckOut();
        link_.ImageKind = kImageKind;
    }
    view_.setE1("");
    return true;
}

void Discovery::HIDArrival(ControlledDevice& /*device*/) {
    EventScope scope(*this);
    link_.SerialRead = false;
    link_.ConnectAnnounced = false;
    link_.LinkPolled = false;
    if (link_.ActiveDevice == nullptr) controller_.Enumerate();
}

void Discovery::HIDRemoval(ControlledDevice& device) {
    EventScope scope(*this);
    link_.SerialRead = false;
    // Losing some other device must not stop the timers of a running update.
    if (link_.ActiveDevice == nullptr || link_.ActiveDevice != &device) return;
    if (link_.LinkPolled) {
        view_.appendLog("Квирон КТ-" + link_.ModelText + " отключен");
        link_.LinkPolled = false;
    }
    view_.Timer1().setEnabled(true);
    view_.Timer3().setEnabled(false);
    view_.Timer2().setEnabled(false);
    view_.setPr1Position(0);
    link_.ActiveDevice = nullptr;
}

void Discovery::HIDDeviceChange() {
    EventScope scope(*this);
    // Cleared first, so no device stays active if the enumeration finds no instrument.
    link_.ActiveDevice = nullptr;
    controller_.Enumerate();
    link_.SerialRead = false;
}

void Discovery::HIDDeviceCreateError(bool& handled, bool& /*retryCreate: left false*/) {
    EventScope scope(*this);
    link_.SerialRead = false;
    handled = true;
}

void Discovery::HIDDeviceData(ControlledDevice& /*device*/) {
    EventScope scope(*this);
    link_.SerialRead = false;
    link_.ActiveDevice = nullptr;
}

}  // namespace kt17

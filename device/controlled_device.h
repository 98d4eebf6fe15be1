#pragma once

#include <cstdint>

#include "device/feature_port.h"

namespace kt17 {

// A device object of the HID controller as its event handlers see it. The
// controller owns every such object for the whole run, so a pointer to one
// never dangles.
class ControlledDevice : public FeaturePort {
public:
    virtual std::uint16_t vendorId() const = 0;
    virtual std::uint16_t productId() const = 0;
    virtual bool pluggedIn() const = 0;
    // Reserves the device for the tool; false when it is already checked out
    // (nothing changes then).
    virtual bool CheckOut() = 0;
    virtual bool checkedOut() const = 0;
};

// The HID controller's events, as the tool's discovery handlers take them.
// All run on the UI thread, one at a time.
class HidControllerEvents {
public:
    virtual ~HidControllerEvents() = default;
    virtual bool HIDEnumerate(ControlledDevice& device, int index) = 0;
    virtual void HIDArrival(ControlledDevice& device) = 0;
    virtual void HIDRemoval(ControlledDevice& device) = 0;
    virtual void HIDDeviceChange() = 0;
    // handled starts false, retryCreate false; a handler that sets handled
    // and leaves retryCreate false has the device skipped.
    virtual void HIDDeviceCreateError(bool& handled, bool& retryCreate) = 0;
    virtual void HIDDeviceData(ControlledDevice& device) = 0;
};

// The controller's operations that the handlers call.
class HidControllerOps {
public:
    virtual ~HidControllerOps() = default;
    // Calls HIDEnumerate for each listed device that is still plugged in, in
    // list order, until a call returns false.
    virtual void Enumerate() = 0;
};

}  // namespace kt17

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "device/controlled_device.h"
#include "device/hid_transport.h"

namespace kt17 {

// One plugging-in of one HID device, as the controller lists it. The feature
// handle is opened by the first transfer that needs it and kept open while the
// device stays plugged in; a failed open is tried again at the next transfer,
// because access rights to a fresh device node are often granted a moment
// after the node appears. A transfer that finds the device gone for good
// (the handle says so) tells the controller, which then scans again.
class ControllerDevice final : public ControlledDevice {
public:
    // Called once, on the UI thread, when the device is checked out.
    using CheckOutHook = std::function<void(ControllerDevice&)>;
    // Called once, on the UI thread, inside the transfer that found the
    // device gone: it may queue work, never run a scan in place.
    using GoneHook = std::function<void(ControllerDevice&)>;

    ControllerDevice(HidBackend& backend, HidDeviceInfo info, CheckOutHook onCheckOut,
                     GoneHook onGone = {});
    ControllerDevice(const ControllerDevice&) = delete;
    ControllerDevice& operator=(const ControllerDevice&) = delete;

    const HidDeviceInfo& info() const { return info_; }

    // The device went: every later transfer fails without reaching the
    // backend, and the feature handle is closed.
    void markUnplugged();

    // True when the open feature handle, asked once, says the device is
    // gone; false while it answers, and when no handle is open (nothing to
    // ask without opening the node).
    bool provesGone();

    std::uint16_t vendorId() const override { return info_.vendorId; }
    std::uint16_t productId() const override { return info_.productId; }
    bool pluggedIn() const override { return plugged_; }
    bool CheckOut() override;
    bool checkedOut() const override { return checkedOut_; }

    int featureReportLength() override;
    bool setFeature(std::span<const std::uint8_t> report) override;
    bool getFeature(std::span<std::uint8_t> report) override;

private:
    // The open feature handle, opening it if need be; nullptr when the device
    // is gone or cannot be opened now.
    HidDevice* featureHandle();
    // After a failed call on the handle: tells the controller once if the
    // handle found the device gone.
    void noticeGone(const HidDevice& handle);

    HidBackend& backend_;
    HidDeviceInfo info_;
    CheckOutHook onCheckOut_;
    GoneHook onGone_;
    std::unique_ptr<HidDevice> handle_;
    // Reads land here first, so bytes the device did not deliver never
    // overwrite the caller's buffer.
    std::vector<std::uint8_t> scratch_;
    bool plugged_ = true;
    bool checkedOut_ = false;
    bool goneTold_ = false;
};

}  // namespace kt17

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/controlled_device.h"
#include "device/hid_transport.h"

namespace kt17::cli {

// The instrument as one kt17ctl session holds it: a handle opened (and so
// taken for this program) before the session starts, kept until it ends.
// Transfers go straight to the handle. Whether a failed transfer means the
// instrument has gone is asked only when the session wants to know
// (confirmGone), since each answer costs a call or a listing.
class SessionDevice final : public ControlledDevice {
public:
    SessionDevice(HidBackend& backend, HidDeviceInfo info, std::unique_ptr<HidDevice> handle);
    SessionDevice(const SessionDevice&) = delete;
    SessionDevice& operator=(const SessionDevice&) = delete;

    const HidDeviceInfo& info() const { return info_; }

    // Failed transfers (and lengths not told) since the last confirmGone().
    int failuresSinceAsked() const { return failures_; }
    // True once the instrument is known to have gone: its handle says so,
    // or, after failed transfers, it no longer answers the handle's own
    // question or the backend no longer lists this plugging-in. A gone
    // device stays gone: every later transfer fails without the handle.
    bool confirmGone();
    bool gone() const { return gone_; }

    std::uint16_t vendorId() const override { return info_.vendorId; }
    std::uint16_t productId() const override { return info_.productId; }
    bool pluggedIn() const override { return !gone_; }
    bool CheckOut() override;
    bool checkedOut() const override { return checkedOut_; }

    int featureReportLength() override;
    bool setFeature(std::span<const std::uint8_t> report) override;
    bool getFeature(std::span<std::uint8_t> report) override;

private:
    bool stillListed();

    HidBackend& backend_;
    HidDeviceInfo info_;
    std::unique_ptr<HidDevice> handle_;
    // Reads land here first, so bytes the device did not deliver never
    // overwrite the caller's buffer.
    std::vector<std::uint8_t> scratch_;
    int failures_ = 0;
    bool gone_ = false;
    bool checkedOut_ = false;
};

}  // namespace kt17::cli

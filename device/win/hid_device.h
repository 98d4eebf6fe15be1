#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/hid_transport.h"
#include "device/win/kernel_handle.h"
#include "device/win/overlapped_reader.h"

namespace kt17 {

// One opened HID interface: a synchronous handle for the feature reports
// and an overlapped one of its own for input reports, so a read waiting for
// a report never stands in the way of a feature transfer. Every call reports
// its own failure; the Win32 error behind the last one is kept for whoever
// wants to say why. A handle kept after its device went fails every call,
// with an error that depends on the system and the driver (wine answers
// ERROR_ACCESS_DENIED; Windows ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE,
// ERROR_BAD_COMMAND...), and the very same errors can come from a device that
// is there but refused one report. So after a failed transfer the handle
// itself is asked for the device's attributes, which the system answers
// without the device as long as it is there: once that fails too, the device
// is gone for good and every later call fails at once.
class NativeHidDevice final : public HidDevice {
public:
    struct Lengths {
        int feature = 0;  // HidP_GetCaps FeatureReportByteLength, report id included
        int input = 0;    // InputReportByteLength
    };

    // claim keeps the device this program's (the backend's named object for
    // it) for as long as any handle on it is open.
    NativeHidDevice(KernelHandle featureHandle, KernelHandle inputHandle, Lengths lengths,
                 std::shared_ptr<const void> claim = {});

    int featureReportLength() override { return lengths_.feature; }
    bool setFeature(std::span<const std::uint8_t> report) override;
    int getFeature(std::span<std::uint8_t> report) override;
    int readInput(std::span<std::uint8_t> report, int timeoutMs) override;
    bool gone() const override { return gone_; }
    bool stillThere() override;

    // The Win32 error of the last failed call on this device; 0 when the
    // last call succeeded.
    DWORD lastError() const { return lastError_; }

private:
    bool succeeded(BOOL result);
    // After a failed feature transfer: the device counts as gone if the
    // handle no longer answers for it.
    void checkGone();

    KernelHandle featureHandle_;
    OverlappedReader input_;
    Lengths lengths_;
    // HidD_SetFeature takes a writable buffer; the caller's report is const.
    std::vector<std::uint8_t> outgoing_;
    DWORD lastError_ = 0;
    bool gone_ = false;
    std::shared_ptr<const void> claim_;
};

}  // namespace kt17

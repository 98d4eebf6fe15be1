#include "device/win/hid_device.h"

#include "device/win/hid_api.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace kt17 {

NativeHidDevice::NativeHidDevice(KernelHandle featureHandle, KernelHandle inputHandle, Lengths lengths,
                           std::shared_ptr<const void> claim)
    : featureHandle_(std::move(featureHandle)),
      input_(std::move(inputHandle), static_cast<std::size_t>(std::max(lengths.input, 1))),
      lengths_(lengths),
      claim_(std::move(claim)) {}

bool NativeHidDevice::succeeded(BOOL result) {
    lastError_ = result ? 0 : ::GetLastError();
    if (!result && lastError_ == 0) lastError_ = ERROR_GEN_FAILURE;
    return result != FALSE;
}

bool NativeHidDevice::stillThere() {
    if (gone_) return false;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!::HidD_GetAttributes(featureHandle_.get(), &attributes)) gone_ = true;
    return !gone_;
}

void NativeHidDevice::checkGone() {
    const DWORD error = lastError_;
    stillThere();
    lastError_ = error;  // the transfer's own error is the one kept
}

bool NativeHidDevice::setFeature(std::span<const std::uint8_t> report) {
    if (report.empty() || report.size() > ULONG_MAX) return false;
    if (gone_) {
        lastError_ = ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }
    outgoing_.assign(report.begin(), report.end());
    // Exactly the caller's bytes, report id first: the system checks the
    // length against the device's feature report and the device sees it as is.
    if (succeeded(::HidD_SetFeature(featureHandle_.get(), outgoing_.data(), static_cast<ULONG>(outgoing_.size())))) {
        return true;
    }
    checkGone();
    return false;
}

int NativeHidDevice::getFeature(std::span<std::uint8_t> report) {
    if (report.empty() || report.size() > ULONG_MAX) return -1;
    if (gone_) {
        lastError_ = ERROR_DEVICE_NOT_CONNECTED;
        return -1;
    }
    if (!succeeded(::HidD_GetFeature(featureHandle_.get(), report.data(), static_cast<ULONG>(report.size())))) {
        checkGone();
        return -1;
    }
    // The call does not say how much it wrote: the device's feature report,
    // report id included, which the system made sure fits.
    const std::size_t written = lengths_.feature > 0 ? static_cast<std::size_t>(lengths_.feature) : report.size();
    return static_cast<int>(std::min(written, report.size()));
}

int NativeHidDevice::readInput(std::span<std::uint8_t> report, int timeoutMs) {
    if (report.empty()) return -1;
    const int received = input_.read(report, timeoutMs);
    lastError_ = input_.lastError();
    return received;
}

}  // namespace kt17

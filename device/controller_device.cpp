/*
 * Carries feature-report transfers over one lazily opened handle and reduces their results to
 * success or failure. Both transfers get the handle from featureHandle, and a failed one ends in
 * noticeGone. That method and provesGone share goneTold_, so a loss found by either is not passed
 * to the hook again.
 */
#include "device/controller_device.h"

#include <algorithm>
#include <utility>

#include "device/feature_read.h"

namespace kt17 {

ControllerDevice::ControllerDevice(HidBackend& backend, HidDeviceInfo info, CheckOutHook onCheckOut,
                                   GoneHook onGone)
    : backend_(backend), info_(std::move(info)), onCheckOut_(std::move(onCheckOut)), onGone_(std::move(onGone)) {}

void ControllerDevice::markUnplugged() {
    plugged_ = false;
    handle_.reset();
}

bool ControllerDevice::provesGone() {
    if (!plugged_ || !handle_ || handle_->stillThere()) return false;
    goneTold_ = true;  // the scan asking reports it: no other scan is needed
    return true;
}

bool ControllerDevice::CheckOut() {
    if (checkedOut_ || !plugged_) return false;
    // Set before the hook runs, so a second CheckOut from inside it returns false.
    checkedOut_ = true;
    if (onCheckOut_) onCheckOut_(*this);
    return true;
}

HidDevice* ControllerDevice::featureHandle() {
    if (!plugged_) return nullptr;
    if (!handle_) handle_ = backend_.open(info_);
    return handle_.get();
}

void ControllerDevice::noticeGone(const HidDevice& handle) {
    if (goneTold_ || !handle.gone()) return;
    // Set before the hook, so a transfer failing inside it cannot report again.
    goneTold_ = true;
    if (onGone_) onGone_(*this);
}

int ControllerDevice::featureReportLength() {
    HidDevice* handle = featureHandle();
    if (handle == nullptr) return 0;
    // A negative length becomes 0, the value that stands for a device that cannot be opened.
    return std::max(handle->featureReportLength(), 0);
}

bool ControllerDevice::setFeature(std::span<const std::uint8_t> report) {
    HidDevice* handle = featureHandle();
    if (handle == nullptr || report.empty()) return false;
    if (handle->setFeature(report)) return true;
    noticeGone(*handle);
    return false;
}

bool ControllerDevice::getFeature(std::span<std::uint8_t> report) {
    HidDevice* handle = featureHandle();
    if (handle == nullptr || report.empty()) return false;
    // Zero bytes delivered counts as failure too.
    if (GetFeatureViaScratch(*handle, scratch_, report) > 0) return true;
    noticeGone(*handle);
    return false;
}

}  // namespace kt17

/*
 * Passes feature transfers to one open handle and counts the failures, leaving the question of
 * what they mean to confirmGone(). Once that finds the instrument gone it releases the handle, so
 * each transfer method tests gone_ before touching handle_, which is null from then on.
 */
#include "cli/session_device.h"

#include <algorithm>
#include <utility>

#include "device/feature_read.h"

namespace kt17::cli {

SessionDevice::SessionDevice(HidBackend& backend, HidDeviceInfo info, std::unique_ptr<HidDevice> handle)
    : backend_(backend), info_(std::move(info)), handle_(std::move(handle)) {
    // Starting without a handle counts as gone, which keeps the other methods from dereferencing
    // null.
    if (!handle_) gone_ = true;
}

bool SessionDevice::CheckOut() {
    if (checkedOut_ || gone_) return false;
    checkedOut_ = true;
    return true;
}

bool SessionDevice::confirmGone() {
    if (gone_) return true;
    const bool failed = failures_ > 0;
    // Cleared even when the instrument proves to be present, so the costlier questions below are
    // asked again only after a new failure.
    failures_ = 0;
    if (handle_->gone() || (failed && (!handle_->stillThere() || !stillListed()))) {
        gone_ = true;
        handle_.reset();  // gives the instrument back at once
    }
    return gone_;
}

bool SessionDevice::stillListed() {
    const auto listing = backend_.enumerate();
    return std::any_of(listing.begin(), listing.end(),
                       [&](const HidDeviceInfo& entry) { return entry.identity == info_.identity; });
}

int SessionDevice::featureReportLength() {
    if (gone_) return 0;
    const int length = std::max(handle_->featureReportLength(), 0);
    if (length == 0) ++failures_;  // a device that went may tell no length before it fails a transfer
    return length;
}

bool SessionDevice::setFeature(std::span<const std::uint8_t> report) {
    if (gone_ || report.empty()) return false;
    if (handle_->setFeature(report)) return true;
    ++failures_;
    return false;
}

bool SessionDevice::getFeature(std::span<std::uint8_t> report) {
    if (gone_ || report.empty()) return false;
    if (GetFeatureViaScratch(*handle_, scratch_, report) > 0) return true;
    ++failures_;
    return false;
}

}  // namespace kt17::cli

#include "sim/direct_device.h"

#include <algorithm>
#include <vector>

namespace kt17::sim {

DirectDevice::DirectDevice(SimPeripheral& peripheral, std::uint16_t vendorId,
                           std::uint16_t productId)
    : peripheral_(peripheral), vendorId_(vendorId), productId_(productId) {}

int DirectDevice::featureReportLength() {
    return plugged_ ? peripheral_.featureReportLength() : 0;
}

bool DirectDevice::setFeature(std::span<const std::uint8_t> report) {
    ++sets_;
    if (!plugged_) return false;
    return peripheral_.onSetFeature(report);
}

bool DirectDevice::getFeature(std::span<std::uint8_t> report) {
    ++gets_;
    if (!plugged_) return false;
    // The peripheral answers into a buffer of its own, so however much it
    // claims to have written, no more than the caller's span is touched.
    std::vector<std::uint8_t> answer(report.begin(), report.end());
    const int written = peripheral_.onGetFeature(answer);
    if (written < 0) return false;
    const std::size_t length = std::min({static_cast<std::size_t>(written), answer.size(), report.size()});
    std::copy_n(answer.begin(), length, report.begin());
    return true;
}

bool DirectDevice::CheckOut() {
    if (checkedOut_) return false;
    checkedOut_ = true;
    return true;
}

}  // namespace kt17::sim

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kt17 {

// What the command exchange needs of the instrument it talks to: the feature
// report length and the two feature-report transfers. Implemented by the
// device controller's device objects; plain C++ so the protocol core never
// sees Qt or the HID layer.
class FeaturePort {
public:
    virtual ~FeaturePort() = default;

    // Feature report length in bytes, report id included (25 for the
    // instrument); 0 when the device cannot be opened. Read afresh before
    // every transfer.
    virtual int featureReportLength() = 0;

    // Sends report (report id in byte 0). False when the device cannot be
    // opened (unplugged) or the HID layer rejects the report.
    virtual bool setFeature(std::span<const std::uint8_t> report) = 0;

    // Reads the device's current feature report into report (report[0] is
    // the report id asked for, 0). On success the bytes the device delivered
    // are written from report[0] on; bytes it did not deliver are left as
    // they were. False on failure.
    virtual bool getFeature(std::span<std::uint8_t> report) = 0;
};

}  // namespace kt17

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kt17::sim {

// The device side of one simulated HID device: what it does with the feature
// reports it is sent and asked for. The simulated backend calls these with
// its own lock held, from the UI thread (feature reports) and from the
// input-report reader (takeInputReport), never both at once.
class SimPeripheral {
public:
    virtual ~SimPeripheral() = default;

    // Length of the device's feature report, report id included.
    virtual int featureReportLength() const { return 25; }

    // A feature report sent to the device (report[0] is the report id).
    // False makes the transfer fail.
    virtual bool onSetFeature(std::span<const std::uint8_t> report) = 0;

    // The device's feature report asked for: write it into report (report[0]
    // holds the report id asked for) and return the number of bytes written,
    // report id included, or -1 to make the transfer fail.
    virtual int onGetFeature(std::span<std::uint8_t> report) = 0;

    // An input report the device sends, if one is waiting.
    virtual std::optional<std::vector<std::uint8_t>> takeInputReport() { return std::nullopt; }
};

}  // namespace kt17::sim

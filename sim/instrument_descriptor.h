#pragma once

#include <cstdint>
#include <vector>

namespace kt17::sim {

// The instrument's HID report descriptor: one vendor-page collection with
// unnumbered 24-byte input and output reports and a feature report of
// featureBytes bytes (24 on the instrument; the report id is not counted).
inline std::vector<std::uint8_t> InstrumentReportDescriptor(std::uint8_t featureBytes = 24) {
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
            0x75, 0x08, 0x95, 0x18, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02,
            0x95, featureBytes, 0x09, 0x01, 0xB1, 0x02, 0xC0};
}

}  // namespace kt17::sim

#pragma once

#include <cstdint>
#include <span>

namespace kt17::fuzz {

// A second reading of a HID report descriptor's feature report length,
// written apart from device/linux/report_descriptor.cpp and on another plan: the
// descriptor is first cut into items (failing at a cut-off item), then the
// items are played through a stack of global states, each report's feature
// fields collected and only then added up in 128-bit arithmetic. The rules
// it follows are the parser's contract: the largest feature report in whole
// bytes plus the report id byte; 0 for no feature report, a truncated item,
// a Pop without a Push, Push nested deeper than 16, a report id of 0 or above
// 255, or a report (or the result) longer than 0xFFFF bytes.
int referenceFeatureReportByteLength(std::span<const std::uint8_t> descriptor);

}  // namespace kt17::fuzz

#pragma once

#include <cstdint>
#include <span>

namespace kt17 {

// The feature report length a HID device declares in its report descriptor,
// counted the way the HID layer hands reports over: the largest feature
// report of the device in whole bytes, plus one byte for the report id (for
// a device without numbered reports that is the report id 0 byte the HID
// layer puts in front). This is what the exchange sizes every set and get by.
//
// Returns 0 when the device declares no feature report, or when the
// descriptor is malformed (a truncated item, a Pop without a Push, a report
// id of 0, a length that does not fit 16 bits): the caller then treats the
// length as unknown. Never reads outside the descriptor.
int featureReportByteLength(std::span<const std::uint8_t> descriptor);

}  // namespace kt17

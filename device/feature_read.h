#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/hid_transport.h"

namespace kt17 {

// Reads one feature report through a scratch buffer the caller keeps: the
// scratch starts as a copy of report (its id byte asks for the report), and
// what the device delivered is copied back, at most report.size() bytes.
// Returns what getFeature returned: the bytes delivered, <= 0 on failure
// (report is then left as it was).
inline int GetFeatureViaScratch(HidDevice& handle, std::vector<std::uint8_t>& scratch,
                                std::span<std::uint8_t> report) {
    scratch.assign(report.begin(), report.end());
    const int delivered = handle.getFeature(scratch);
    if (delivered <= 0) return delivered;
    const auto count = std::min(static_cast<std::size_t>(delivered), report.size());
    std::copy_n(scratch.begin(), count, report.begin());
    return delivered;
}

}  // namespace kt17

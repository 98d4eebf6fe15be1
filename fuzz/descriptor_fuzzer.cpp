// The report-descriptor parser against a second, independent reading of the
// same bytes: both must give the same feature report length for every
// input, well-formed or not, and the length is 0 or between 2 and 0xFFFF.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "device/linux/report_descriptor.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reference_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> descriptor(data, size);
    const int parsed = kt17::featureReportByteLength(descriptor);
    const int reference = kt17::fuzz::referenceFeatureReportByteLength(descriptor);
    if (parsed != reference) {
        kt17::fuzz::brokenProperty("parser says " + std::to_string(parsed) + ", the second reading " +
                                   std::to_string(reference));
    }
    if (parsed != 0 && (parsed < 2 || parsed > 0xFFFF)) {
        kt17::fuzz::brokenProperty("length " + std::to_string(parsed) + " out of range");
    }
    return 0;
}

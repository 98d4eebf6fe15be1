#include "device/linux/report_descriptor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>

namespace kt17 {
namespace {

// Item types and tags of the HID report descriptor's short items.
constexpr unsigned kTypeMain = 0;
constexpr unsigned kTypeGlobal = 1;
constexpr unsigned kMainFeature = 0xB;
constexpr unsigned kGlobalReportSize = 0x7;
constexpr unsigned kGlobalReportId = 0x8;
constexpr unsigned kGlobalReportCount = 0x9;
constexpr unsigned kGlobalPush = 0xA;
constexpr unsigned kGlobalPop = 0xB;
constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Deeper nesting than this is no real device's; refusing it bounds the state.
constexpr std::size_t kMaxPushDepth = 16;
// Report lengths are 16-bit in the HID layer's capabilities.
constexpr std::uint64_t kMaxReportBytes = 0xFFFF;

// Only the global items that size a report matter here.
struct ReportGlobals {
    std::uint64_t reportSize = 0;   // bits per field
    std::uint64_t reportCount = 0;  // fields
    std::uint32_t reportId = 0;     // 0: the device does not number its reports
};

std::uint32_t itemData(std::span<const std::uint8_t> data) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    return value;
}

// Feature bits per report id, or nothing when the descriptor is malformed.
std::optional<std::map<std::uint32_t, std::uint64_t>> featureBitsPerReport(
    std::span<const std::uint8_t> descriptor) {
    std::map<std::uint32_t, std::uint64_t> bits;
    ReportGlobals globals;
    std::array<ReportGlobals, kMaxPushDepth> stack{};
    std::size_t depth = 0;

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == kLongItemPrefix) {
            // Long items carry nothing that sizes a report: skip them whole.
            if (descriptor.size() - pos < 3) return std::nullopt;
            const std::size_t dataSize = descriptor[pos + 1];
            if (descriptor.size() - pos - 3 < dataSize) return std::nullopt;
            pos += 3 + dataSize;
            continue;
        }
        const unsigned sizeCode = prefix & 0x3u;
        const std::size_t dataSize = sizeCode == 3 ? 4 : sizeCode;
        const unsigned type = (prefix >> 2) & 0x3u;
        const unsigned tag = (prefix >> 4) & 0xFu;
        if (descriptor.size() - pos - 1 < dataSize) return std::nullopt;
        const std::uint32_t value = itemData(descriptor.subspan(pos + 1, dataSize));
        pos += 1 + dataSize;

        if (type == kTypeMain && tag == kMainFeature) {
            std::uint64_t& reportBits = bits[globals.reportId];
            reportBits += globals.reportSize * globals.reportCount;
            if (reportBits > kMaxReportBytes * 8) return std::nullopt;
        } else if (type == kTypeGlobal) {
            switch (tag) {
            case kGlobalReportSize: globals.reportSize = value; break;
            case kGlobalReportCount: globals.reportCount = value; break;
            case kGlobalReportId:
                if (value == 0 || value > 0xFF) return std::nullopt;
                globals.reportId = value;
                break;
            case kGlobalPush:
                if (depth == stack.size()) return std::nullopt;
                stack[depth++] = globals;
                break;
            case kGlobalPop:
                if (depth == 0) return std::nullopt;
                globals = stack[--depth];
                break;
            default: break;
            }
        }
    }
    return bits;
}

}  // namespace

int featureReportByteLength(std::span<const std::uint8_t> descriptor) {
    const auto bits = featureBitsPerReport(descriptor);
    if (!bits) return 0;
    std::uint64_t longestBytes = 0;
    for (const auto& [reportId, reportBits] : *bits) {
        if (reportBits == 0) continue;
        longestBytes = std::max(longestBytes, (reportBits + 7) / 8);
    }
    if (longestBytes == 0) return 0;
    const std::uint64_t withReportId = longestBytes + 1;
    if (withReportId > kMaxReportBytes) return 0;
    return static_cast<int>(withReportId);
}

}  // namespace kt17

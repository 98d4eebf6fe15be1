#include "device/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kt17 {
namespace {

struct DescriptorCase {
    std::string name;
    std::vector<std::uint8_t> descriptor;
    int expectedLength;
};

void PrintTo(const DescriptorCase& row, std::ostream* out) { *out << row.name; }

// The instrument: one vendor-page collection with an unnumbered 24-byte
// input, output and feature report.
const std::vector<std::uint8_t> kInstrument = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x18,        //   Report Count (24)
    0x09, 0x01, 0x81, 0x02,  // Usage, Input (Data,Var,Abs)
    0x09, 0x01, 0x91, 0x02,  // Usage, Output
    0x09, 0x01, 0xB1, 0x02,  // Usage, Feature
    0xC0,              // End Collection
};

// A boot keyboard: input and output reports, no feature report.
const std::vector<std::uint8_t> kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01,
    0x75, 0x03, 0x91, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07,
    0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0,
};

// A mouse with numbered reports: report 1 the pointer (input), report 2 a
// 3-byte resolution feature, report 3 a 7-byte-and-4-bit feature (rounds to 8).
const std::vector<std::uint8_t> kMouseWithReportIds = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,
    0x85, 0x01,                    // Report ID (1)
    0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15, 0x00, 0x25, 0x01,
    0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x03,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02,
    0x81, 0x06, 0xC0,
    0x85, 0x02,                    // Report ID (2)
    0x06, 0x00, 0xFF, 0x09, 0x10, 0x75, 0x08, 0x95, 0x03, 0xB1, 0x02,
    0x85, 0x03,                    // Report ID (3)
    0x09, 0x11, 0x75, 0x04, 0x95, 0x0F, 0xB1, 0x02,
    0xC0,
};

std::vector<std::uint8_t> concat(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Built in a fresh vector: appending to a copy of a short literal makes
    // GCC 12 at -O2 warn of an out-of-bounds move that cannot happen.
    std::vector<std::uint8_t> joined(a.size() + b.size());
    std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), joined.begin()));
    return joined;
}

std::vector<std::uint8_t> truncated(std::vector<std::uint8_t> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<DescriptorCase> cases() {
    return {
        {"Instrument", kInstrument, 25},
        {"Keyboard", kKeyboard, 0},
        {"MouseWithReportIds", kMouseWithReportIds, 9},
        {"Empty", {}, 0},
        // Inside Push/Pop a 1-bit x 8 feature; after Pop the 8-bit x 24
        // globals are back: one report of 1 + 24 bytes, plus its id byte.
        {"PushPop",
         {0x75, 0x08, 0x95, 0x18, 0xA4, 0x75, 0x01, 0x95, 0x08, 0xB1, 0x02, 0xB4, 0xB1, 0x02},
         26},
        {"PopWithoutPush", {0x75, 0x08, 0x95, 0x18, 0xB4, 0xB1, 0x02}, 0},
        {"PushTooDeep", std::vector<std::uint8_t>(17, 0xA4), 0},
        // A long item whose data holds bytes that would look like a feature.
        {"LongItemSkipped",
         concat({0xFE, 0x04, 0x10, 0xB1, 0x02, 0xB1, 0x02}, kInstrument), 25},
        {"LongItemTruncated", {0xFE, 0x08, 0x10, 0xB1, 0x02}, 0},
        {"LongItemHeaderOnly", {0xFE, 0x01}, 0},
        {"InstrumentTruncatedInItem", truncated(kInstrument, 2), 0},
        {"ShortItemFourBytesTruncated", {0x77, 0x08, 0x00}, 0},
        // Four-byte item data, read little endian.
        {"FourByteReportCount", {0x75, 0x08, 0x97, 0x40, 0x00, 0x00, 0x00, 0xB1, 0x02}, 65},
        {"ReportIdZero", {0x85, 0x00, 0x75, 0x08, 0x95, 0x18, 0xB1, 0x02}, 0},
        {"LengthBeyond16Bits", {0x75, 0x20, 0x97, 0xFF, 0xFF, 0xFF, 0x7F, 0xB1, 0x02}, 0},
        {"FeatureBeforeSizes", {0xB1, 0x02}, 0},
        {"Garbage", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"TwoNumberedFeatures",
         {0x75, 0x08, 0x85, 0x01, 0x95, 0x18, 0xB1, 0x02, 0x85, 0x02, 0x95, 0x04, 0xB1, 0x02},
         25},
    };
}

class FeatureReportLength : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(FeatureReportLength, FromDescriptor) {
    EXPECT_EQ(featureReportByteLength(GetParam().descriptor), GetParam().expectedLength);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, FeatureReportLength, ::testing::ValuesIn(cases()),
                         [](const auto& row) { return row.param.name; });

// Every prefix of a real descriptor and a run of pseudo-random bytes: the
// parser must come back (under the sanitizers: without reading outside).
TEST(FeatureReportLengthRobustness, PrefixesAndNoiseStayInBounds) {
    for (std::size_t size = 0; size <= kMouseWithReportIds.size(); ++size) {
        const std::vector<std::uint8_t> prefix(kMouseWithReportIds.begin(),
                                               kMouseWithReportIds.begin() + static_cast<long>(size));
        const int length = featureReportByteLength(prefix);
        EXPECT_GE(length, 0);
        EXPECT_LE(length, 9);
    }
    std::uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint8_t> noise(static_cast<std::size_t>(round % 64));
        for (auto& byte : noise) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(state >> 16);
        }
        EXPECT_GE(featureReportByteLength(noise), 0);
    }
}

}  // namespace
}  // namespace kt17

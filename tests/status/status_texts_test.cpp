/*
 * Checks the two text conversions directly on fixed bytes, without a tick or an instrument.
 */
#include "status/status_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace kt17 {
namespace {

TEST(SerialText, ShowsEachByteLowDigitFirst) {
    const std::array<std::uint8_t, 12> serial{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                                              0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    EXPECT_EQ(SerialText(serial), "21436587A9CBED0F10325476");
    EXPECT_EQ(SerialText(std::array<std::uint8_t, 12>{}), std::string(24, '0'));
}

TEST(Latin1ToUtf8, KeepsOneCharacterPerByteZerosIncluded) {
    const std::array<std::uint8_t, 5> bytes{'F', 0x00, 0x7F, 0x80, 0xFF};
    // The explicit length keeps the zero byte. F, 0x00 and 0x7F take one byte each, 0x80 and 0xFF
    // two, which makes 7.
    EXPECT_EQ(Latin1ToUtf8(bytes), std::string("F\0\x7F\xC2\x80\xC3\xBF", 7));
}

}  // namespace
}  // namespace kt17

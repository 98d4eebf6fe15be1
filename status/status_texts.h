#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kt17 {

// The instrument's raw battery value (high byte first) in millivolts.
double BatteryMillivolts(std::uint16_t raw);

// The millivolts truncated toward zero, followed directly by "мВ".
std::string BatteryText(double millivolts);

// Below this many millivolts the status line asks for the battery to be charged.
inline constexpr double kLowBatteryMillivolts = 3600.0;

// The serial number bytes, each shown low digit first: its two halves
// exchanged and written as two upper-case hexadecimal digits, no separator.
std::string SerialText(std::span<const std::uint8_t> serial);

// Bytes as the characters of the same codes (U+0000..U+00FF), in UTF-8. A zero
// byte stays a character of its own, so the text keeps one character per byte.
std::string Latin1ToUtf8(std::span<const std::uint8_t> bytes);

}  // namespace kt17

#include "status/status_texts.h"

#include <cmath>

namespace kt17 {

namespace {
constexpr double kMillivoltsPerCount = 1.0572434;
}  // namespace

double BatteryMillivolts(std::uint16_t raw) { return static_cast<double>(raw) * kMillivoltsPerCount; }

std::string BatteryText(double millivolts) {
    // The largest raw value gives about 69288 mV, well inside a long.
    const long whole = static_cast<long>(std::trunc(millivolts));
    return std::to_string(whole) + "мВ";
}

std::string SerialText(std::span<const std::uint8_t> serial) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(serial.size() * 2);
    for (std::uint8_t b : serial) {
        text.push_back(kDigits[b & 0x0F]);  // the low half leads once the halves are exchanged
        text.push_back(kDigits[b >> 4]);
    }
    return text;
}

std::string Latin1ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

}  // namespace kt17

/*
 * Decides whether a whole text reads as a number: leading spaces, one optional sign, then decimal
 * digits or marked hexadecimal ones.
 */
#include "status/numeric_test.h"

#include <cstddef>

namespace kt17 {

namespace {

bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) {
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isHexMark(char c) { return c == 'x' || c == 'X'; }

template <typename DigitTest>
bool allDigits(std::string_view digits, DigitTest isDigit) {
    // Without this, a lone sign, a bare "$" or "0x" and an empty text would pass.
    if (digits.empty()) return false;
    for (char c : digits) {
        if (!isDigit(c)) return false;
    }
    return true;
}

}  // namespace

bool PassesNumericTest(std::string_view text) {
    // A character of code 0 ends the text, as it ends the instrument's strings.
    const std::size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);

    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    // Spaces count only before the sign, so "  -12" passes while "- 12" and "12 " fail.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::string_view rest = text.substr(at);

    // The sign is already gone, so "-$1F" passes like "x1F".
    if (!rest.empty() && (rest[0] == '$' || isHexMark(rest[0]))) {
        return allDigits(rest.substr(1), isHexDigit);
    }
    if (rest.size() >= 2 && rest[0] == '0' && isHexMark(rest[1])) {
        return allDigits(rest.substr(2), isHexDigit);
    }
    return allDigits(rest, isDecimalDigit);
}

}  // namespace kt17

#pragma once

#include <string_view>

namespace kt17 {

// Whether text, read up to its end or its first character of code 0, is a
// whole integer: leading spaces, an optional sign, then decimal digits or a
// hexadecimal prefix ($, x, X, 0x, 0X) with hexadecimal digits. Only the
// syntax is judged; no value is built, so no length of text can overflow.
bool PassesNumericTest(std::string_view text);

}  // namespace kt17

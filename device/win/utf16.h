#pragma once

#include <string>
#include <string_view>

namespace kt17 {

// The program keeps its texts in UTF-8; the system's wide calls take UTF-16.
// Invalid input becomes U+FFFD rather than failing, so a name made from a
// path always comes out the same for the same path.
std::wstring Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::wstring_view text);

}  // namespace kt17

#pragma once

#include <string>
#include <string_view>

namespace kt17 {

// The program's texts are UTF-8; the system's are UTF-16. Bytes that are not
// UTF-8 come out as U+FFFD, never as a failure.
std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace kt17

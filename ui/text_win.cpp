/*
 * Converts text between UTF-8 and UTF-16 through the system's converters: one call measures the
 * result, a second fills a string of just that size.
 */
#include "ui/text_win.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace kt17 {
namespace {

// The system takes lengths as int, where -1 would mean text ending in a null, so larger sizes
// throw.
int CheckedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("text too long for the system");
    }
    return static_cast<int>(size);
}

}  // namespace

std::wstring Utf16(std::string_view utf8) {
    // The converter treats a zero length as an error.
    if (utf8.empty()) return {};
    const int length = CheckedLength(utf8.size());
    // Counted in UTF-16 units: U+1F600, four bytes, gives 2.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), units);
    return text;
}

std::string Utf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = CheckedLength(utf16.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), bytes, nullptr, nullptr);
    return text;
}

}  // namespace kt17

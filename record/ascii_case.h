#pragma once

#include <cstddef>
#include <string_view>

namespace kt17 {

// Whether a and b are the same text when the case of the ASCII letters does
// not count; every other byte must match as it is, whatever the locale.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace kt17

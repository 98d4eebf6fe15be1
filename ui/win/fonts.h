#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kt17 {

// A font given the Windows way, handed to the system as it is: a negative
// height is the character height in pixels (no internal leading), a positive
// one the cell height; default character set. Owns the GDI font.
class WindowsFont {
public:
    WindowsFont(const wchar_t* face, int height, bool bold = false);

    HFONT handle() const { return font_.get(); }

private:
    struct Deleter {
        void operator()(HFONT font) const noexcept { DeleteObject(font); }
    };
    std::unique_ptr<std::remove_pointer_t<HFONT>, Deleter> font_;
};

}  // namespace kt17

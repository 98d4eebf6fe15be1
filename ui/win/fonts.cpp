/*
 * Creates a GDI font from a face name, height and weight, and throws if the system returns none,
 * so a constructed object holds one.
 */
#include "ui/win/fonts.h"

#include <stdexcept>

namespace kt17 {

WindowsFont::WindowsFont(const wchar_t* face, int height, bool bold)
    : font_(CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, face)) {
    if (!font_) throw std::runtime_error("cannot create a font");
}

}  // namespace kt17

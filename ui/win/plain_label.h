#pragma once

#include <windows.h>

#include <string_view>

namespace kt17 {

// The window's labels: STATIC controls that show their text literally (an
// ampersand is an ampersand, a zero character is shown as the font's box for
// a missing one) and size themselves to it, the text's width (a lone space's
// when empty) by its lines' height in the label's font, left and top edges
// kept. Setting the text a label shows already changes nothing.
HWND CreatePlainLabel(HWND parent, int id, POINT place, std::wstring_view text, HFONT font);
void SetPlainLabelText(HWND label, std::wstring_view text);
SIZE PlainLabelSize(HWND label, std::wstring_view text);

}  // namespace kt17

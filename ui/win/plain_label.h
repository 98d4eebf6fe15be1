#pragma once

#include <windows.h>

#include <string_view>

namespace kt17 {

// The window's labels: STATIC controls that show their text literally (an
// ampersand is an ampersand) and size themselves to it, the text's width (a
// lone space's when empty) by its lines' height in the label's font, left
// and top edges kept.
HWND CreatePlainLabel(HWND parent, int id, POINT place, std::wstring_view text, HFONT font);
void SetPlainLabelText(HWND label, std::wstring_view text);
SIZE PlainLabelSize(HWND label, std::wstring_view text);

}  // namespace kt17

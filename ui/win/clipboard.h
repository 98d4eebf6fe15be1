#pragma once

#include <windows.h>

#include <string_view>

namespace kt17 {

// Puts text on the clipboard as CF_UNICODETEXT, replacing what was there,
// with owner as the clipboard's owner window. False when the clipboard
// could not be had (another program holds it open) or memory ran out;
// nothing changes then.
bool PutTextOnClipboard(HWND owner, std::wstring_view text);

}  // namespace kt17

/*
 * Shows UTF-8 text in the system's message box, with the error icon for BoxIcon::Error, and
 * returns once it closes.
 */
#include "ui/win/message_boxes.h"

#include <windows.h>

#include "device/win/utf16.h"

namespace kt17 {

void NativeMessageBoxes::show(const std::string& text, const std::string& caption, BoxIcon icon) {
    const UINT flags = MB_OK | (icon == BoxIcon::Error ? MB_ICONERROR : 0U);
    MessageBoxW(nullptr, Utf16FromUtf8(text).c_str(), Utf16FromUtf8(caption).c_str(), flags);
}

}  // namespace kt17

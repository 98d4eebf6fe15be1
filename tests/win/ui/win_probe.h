#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kt17::test {

// A component as another program sees it through the system's window API.
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
// Left, top, width, height in the client area of the window's parent.
RECT PlaceOf(HWND window);
LOGFONTW FontOf(HWND window);
// The metrics the system gives the font a window draws with.
TEXTMETRICW MetricsOf(HWND window);
SIZE TextExtent(HWND window, const std::wstring& text);
// The face the system really draws the window's font with.
std::wstring FaceOf(HWND window);
// Children from the top of the z-order down.
std::vector<HWND> ChildrenTopDown(HWND parent);
std::string Utf8Of(const std::wstring& text);

}  // namespace kt17::test

/*
 * Reads a window's class, text, place, font and children back through Win32 calls. The text
 * measurements share one helper that borrows the window's DC, selects the window's font and undoes
 * both once the measuring callback returns. Nothing is kept between calls.
 */
#include "tests/win/ui/win_probe.h"

#include "device/win/utf16.h"

namespace kt17::test {

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // Leaves room for the terminator; the resize below cuts to what was copied, since the reported
    // length can be too large.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied));
    return text;
}

RECT PlaceOf(HWND window) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    // A child at (110,220)-(190,245) on screen, under a client area starting at (100,200), maps to
    // (10,20)-(90,45) and returns {10,20,80,25}.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
    return RECT{bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
}

LOGFONTW FontOf(HWND window) {
    LOGFONTW font{};
    const auto handle = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    // Null means the control draws with the system font; the result then stays zeroed.
    if (handle != nullptr) GetObjectW(handle, sizeof font, &font);
    return font;
}

namespace {

template <typename Measure>
void WithFont(HWND window, Measure measure) {
    HDC dc = GetDC(window);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    measure(dc);
    // The font belongs to the window, so it must not stay selected in a released DC.
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
}

}  // namespace

TEXTMETRICW MetricsOf(HWND window) {
    TEXTMETRICW metrics{};
    WithFont(window, [&](HDC dc) { GetTextMetricsW(dc, &metrics); });
    return metrics;
}

SIZE TextExtent(HWND window, const std::wstring& text) {
    SIZE size{};
    WithFont(window, [&](HDC dc) { GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size); });
    return size;
}

std::wstring FaceOf(HWND window) {
    wchar_t face[LF_FACESIZE] = {};
    WithFont(window, [&](HDC dc) { GetTextFaceW(dc, LF_FACESIZE, face); });
    return face;
}

std::vector<HWND> ChildrenTopDown(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

std::string Utf8Of(const std::wstring& text) { return Utf8FromUtf16(text); }

}  // namespace kt17::test

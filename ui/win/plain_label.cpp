#include "ui/win/plain_label.h"

#include <algorithm>
#include <string>

namespace kt17 {
namespace {

// A control's text ends at its first zero character. A zero in the text
// (a byte of what the instrument sent) is shown as what stands for it, which
// no font of ours has a glyph for: the font's box for a missing character,
// as a zero itself is drawn where a text may hold one. Every character keeps
// its place.
constexpr wchar_t kShownForZero = L'\u2400';

std::wstring Shown(std::wstring_view text) {
    std::wstring shown(text);
    for (wchar_t& unit : shown)
        if (unit == L'\0') unit = kShownForZero;
    return shown;
}

std::wstring CurrentText(HWND label) {
    std::wstring text(static_cast<std::size_t>(std::max(GetWindowTextLengthW(label), 0)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SizeToText(HWND label, std::wstring_view text) {
    const SIZE size = PlainLabelSize(label, text);
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HWND CreatePlainLabel(HWND parent, int id, POINT place, std::wstring_view text, HFONT font) {
    const std::wstring shown = Shown(text);
    HWND label = CreateWindowExW(0, L"STATIC", shown.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                                 place.x, place.y, 1, 1, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (label == nullptr) return nullptr;
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SizeToText(label, shown);
    return label;
}

void SetPlainLabelText(HWND label, std::wstring_view text) {
    const std::wstring shown = Shown(text);
    // The status line is set twice a second, mostly to what it shows
    // already: that text is neither measured nor drawn again.
    if (shown == CurrentText(label)) return;
    SizeToText(label, shown);
    SetWindowTextW(label, shown.c_str());
}

SIZE PlainLabelSize(HWND label, std::wstring_view text) {
    // Measured as the label draws: an empty text is as wide as one space.
    const std::wstring measured = text.empty() ? std::wstring(L" ") : std::wstring(text);
    HDC dc = GetDC(label);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    RECT bounds{0, 0, 0, 0};
    DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &bounds,
              DT_CALCRECT | DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX);
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(label, dc);
    return SIZE{bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace kt17

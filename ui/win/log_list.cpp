#include "ui/win/log_list.h"

namespace kt17 {

HWND CreateLogList(HWND parent, int id, RECT place, HFONT font) {
    // No LBS_SORT: lines stay in the order added. No integral height: the box
    // keeps its size whatever the item height.
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL |
                                    LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS,
                                place.left, place.top, place.right - place.left, place.bottom - place.top,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (list == nullptr) return nullptr;
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(kLogItemHeight, 0));
    return list;
}

void AppendLogLine(HWND list, std::wstring_view line) {
    const std::wstring text(line);
    // A line that arrives while the user reads older ones must not move the view.
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (top != LB_ERR && SendMessageW(list, LB_GETTOPINDEX, 0, 0) != top) {
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    }
}

void ClearLogLines(HWND list) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
}

std::vector<std::wstring> LogLines(HWND list) {
    std::vector<std::wstring> lines;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
        std::wstring line(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        const LRESULT copied = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row),
                                            reinterpret_cast<LPARAM>(line.data()));
        line.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace kt17

/*
 * Shows the log in a system list box and adds copying by keyboard and menu. CreateLogList attaches
 * a subclass procedure that sees the list's messages first, handles Ctrl+A, Ctrl+C and the context
 * menu itself, and passes the rest on. The list box is the only store of the lines, so each read
 * goes back to it by messages. Both ways of copying gather lines into a vector, join them with
 * CopiedText and put the result on the clipboard with the list as owner.
 */
#include "ui/win/log_list.h"

#include <commctrl.h>
#include <windowsx.h>

#include <memory>
#include <type_traits>

#include "ui/win/clipboard.h"

namespace kt17 {
namespace {

constexpr UINT_PTR kSubclassId = 0x6B4C;
// Not zero: TrackPopupMenu returns 0 when the menu is closed without a choice.
constexpr UINT kCopyAllCommand = 1;
// What Ctrl+A and Ctrl+C type: the list would search its lines for them.
constexpr WPARAM kCtrlACharacter = 0x01;
constexpr WPARAM kCtrlCCharacter = 0x03;

bool Held(int key) {
    // The high bit tells that the key is down; the low bit is only its toggle state.
    return (GetKeyState(key) & 0x8000) != 0;
}

std::wstring LineAt(HWND list, LRESULT row) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    // One more than the length, for the null that LB_GETTEXT writes: "abc" needs 4, and the resize
    // below cuts it back to 3. A row the list refuses gives LB_ERR, which is negative, and ends as
    // an empty line.
    std::wstring line(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(line.data()));
    line.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return line;
}

void CopyLines(HWND list, const std::vector<std::wstring>& lines) {
    PutTextOnClipboard(list, CopiedText(lines));
}

struct MenuDestroyer {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;

// At the pointer, or (from the keyboard: Shift+F10, the menu key) at the
// list's top left corner.
void ShowContextMenu(HWND list, LPARAM where) {
    // Signed on purpose: a monitor left of or above the primary one has negative screen
    // coordinates.
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    if (at.x == -1 && at.y == -1) {
        at = {2, 2};
        ClientToScreen(list, &at);
    }
    const MenuHandle menu(CreatePopupMenu());
    if (!menu) return;
    const bool empty = SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0;
    const UINT state = empty ? static_cast<UINT>(MF_GRAYED) : static_cast<UINT>(MF_ENABLED);
    AppendMenuW(menu.get(), static_cast<UINT>(MF_STRING) | state, kCopyAllCommand, L"Копировать всё");
    // TPM_RETURNCMD makes the call wait and return the chosen command, and TPM_NONOTIFY keeps the
    // menu from sending messages to the list.
    const BOOL chosen =
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, list, nullptr);
    if (static_cast<UINT>(chosen) == kCopyAllCommand) CopyLines(list, LogLines(list));
}

LRESULT CALLBACK LogSubclass(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    switch (message) {
    case WM_KEYDOWN:
        // AltGr reports as Ctrl and Alt together, so with Alt down the keys go to the list as
        // usual.
        if (Held(VK_CONTROL) && !Held(VK_MENU)) {
            if (wParam == 'A') {
                // Row -1 stands for every line.
                SendMessageW(list, LB_SETSEL, TRUE, -1);
                return 0;
            }
            if (wParam == 'C') {
                const std::vector<std::wstring> selected = SelectedLogLines(list);
                // With nothing selected the clipboard keeps what it had.
                if (!selected.empty()) CopyLines(list, selected);
                return 0;
            }
        }
        break;
    case WM_CHAR:
        if (wParam == kCtrlACharacter || wParam == kCtrlCCharacter) return 0;
        break;
    case WM_CONTEXTMENU:
        ShowContextMenu(list, lParam);
        return 0;
    case WM_NCDESTROY:
        // The subclass has to come off before the window is gone; the message still goes on to the
        // list's own procedure below.
        RemoveWindowSubclass(list, &LogSubclass, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

}  // namespace

HWND CreateLogList(HWND parent, int id, RECT place, HFONT font) {
    // No LBS_SORT: lines stay in the order added. No integral height: the box
    // keeps its size whatever the item height. Extended selection: Ctrl+A
    // can select every line.
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL |
                                    LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | LBS_EXTENDEDSEL,
                                place.left, place.top, place.right - place.left, place.bottom - place.top,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (list == nullptr) return nullptr;
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // After the font, so that this fixed height replaces whatever the list would derive from it.
    SendMessageW(list, LB_SETITEMHEIGHT, 0, MAKELPARAM(kLogItemHeight, 0));
    SetWindowSubclass(list, &LogSubclass, kSubclassId, 0);
    return list;
}

void AppendLogLine(HWND list, std::wstring_view line) {
    // The list reads up to a null, which a view need not have at its end.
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
    for (LRESULT row = 0; row < count; ++row) lines.push_back(LineAt(list, row));
    return lines;
}

std::vector<std::wstring> SelectedLogLines(HWND list) {
    // Zero or LB_ERR both mean no rows to fetch.
    const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) return {};
    std::vector<int> rows(static_cast<std::size_t>(count));
    const LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                     reinterpret_cast<LPARAM>(rows.data()));
    rows.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    // The list hands them over in its own order, top first.
    std::vector<std::wstring> lines;
    for (int row : rows) lines.push_back(LineAt(list, row));
    return lines;
}

std::wstring CopiedText(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Between lines only: "a" and "b" give "a\r\nb", with no break at the end.
        if (i > 0) text += L"\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace kt17

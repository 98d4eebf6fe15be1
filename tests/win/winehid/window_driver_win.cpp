// Finds, reads and clicks the windows of the wine session it runs in, driven
// line by line by the rig (window handles in hex; fields separated by tabs):
//   top               every top-level window: window <hwnd> <pid> <class> <visible> <owner> <title>, then end
//   kids <hwnd>       its child windows: child <hwnd> <class> <id> <enabled> <visible> <left> <top> <text>,
//                     then end (left and top in the client area of the child's parent)
//   items <hwnd>      a list box's lines: item <text> ..., then end
//   progress <hwnd>   a progress bar: progress <position> <maximum>
//   click <hwnd>      posts BM_CLICK: ok
//   close <hwnd>      posts WM_CLOSE: ok
// Texts of another process's controls are asked for with WM_GETTEXT, which
// the system carries across; a window that does not answer within a second
// reads as "?".
#include "tests/win/winehid/agent_io_win.h"  // windows.h, which commctrl.h needs first

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/win/utf16.h"

namespace {

using kt17::wine::AgentIo;
constexpr UINT kAnswerLimitMs = 1000;

std::string HandleText(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

HWND HandleOf(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(text, nullptr, 16)));
}

// Tabs and line ends would break the answer's fields.
std::string Field(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR& result) {
    return ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerLimitMs, &result) != 0;
}

std::string TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!Ask(window, WM_GETTEXTLENGTH, 0, 0, length)) return "?";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), copied)) return "?";
    text.resize(copied);
    return Field(kt17::Utf8FromUtf16(text));
}

std::string ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return kt17::Utf8FromUtf16(name);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM into) {
    reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
    return TRUE;
}

void Top() {
    std::vector<HWND> windows;
    ::EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        // A top-level window's own title needs no answer from its thread.
        wchar_t title[512] = {};
        ::GetWindowTextW(window, title, 512);
        AgentIo::say("window\t" + HandleText(window) + "\t" + std::to_string(pid) + "\t" + ClassOf(window) + "\t" +
                     (::IsWindowVisible(window) ? "1" : "0") + "\t" + HandleText(::GetWindow(window, GW_OWNER)) +
                     "\t" + Field(kt17::Utf8FromUtf16(title)));
    }
    AgentIo::say("end");
}

void Kids(HWND parent) {
    std::vector<HWND> windows;
    ::EnumChildWindows(parent, &CollectWindow, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
        RECT place{};
        ::GetWindowRect(window, &place);
        ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&place), 2);
        AgentIo::say("child\t" + HandleText(window) + "\t" + ClassOf(window) + "\t" +
                     std::to_string(::GetDlgCtrlID(window)) + "\t" + (::IsWindowEnabled(window) ? "1" : "0") +
                     "\t" + (::IsWindowVisible(window) ? "1" : "0") + "\t" + std::to_string(place.left) + "\t" +
                     std::to_string(place.top) + "\t" + TextOf(window));
    }
    AgentIo::say("end");
}

void Items(HWND list) {
    DWORD_PTR count = 0;
    if (Ask(list, LB_GETCOUNT, 0, 0, count) && static_cast<LONG_PTR>(count) > 0) {
        for (WPARAM i = 0; i < count; ++i) {
            DWORD_PTR length = 0;
            if (!Ask(list, LB_GETTEXTLEN, i, 0, length) || static_cast<LONG_PTR>(length) < 0) break;
            std::wstring text(length + 1, L'\0');
            DWORD_PTR copied = 0;
            if (!Ask(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()), copied)) break;
            text.resize(static_cast<LONG_PTR>(copied) < 0 ? 0 : copied);
            AgentIo::say("item\t" + Field(kt17::Utf8FromUtf16(text)));
        }
    }
    AgentIo::say("end");
}

void Progress(HWND bar) {
    DWORD_PTR position = 0;
    DWORD_PTR maximum = 0;
    Ask(bar, PBM_GETPOS, 0, 0, position);
    Ask(bar, PBM_GETRANGE, FALSE, 0, maximum);
    AgentIo::say("progress\t" + std::to_string(position) + "\t" + std::to_string(maximum));
}

void Run(const std::string& line) {
    auto words = kt17::wine::Words(line);
    if (words.empty()) return;
    const std::string command = words.front();
    if (command == "top") return Top();
    if (words.size() < 2) return AgentIo::say("unknown\t" + line);
    const HWND window = HandleOf(words[1]);
    if (command == "kids") return Kids(window);
    if (command == "items") return Items(window);
    if (command == "progress") return Progress(window);
    if (command == "click") {
        ::PostMessageW(window, BM_CLICK, 0, 0);
        return AgentIo::say("ok");
    }
    if (command == "close") {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return AgentIo::say("ok");
    }
    AgentIo::say("unknown\t" + line);
}

}  // namespace

int main() {
    AgentIo io;
    AgentIo::say("ready");
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message != AgentIo::kLineMessage) continue;
        while (auto line = io.takeLine()) {
            if (*line == "quit") return 0;
            Run(*line);
        }
        if (io.inputEnded()) return 0;
    }
    return 0;
}

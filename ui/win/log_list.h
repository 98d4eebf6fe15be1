#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kt17 {

// The log on a LISTBOX: one entry per line, exactly the text given, always
// added after the last one and never trimmed. Adding a line selects nothing
// and leaves the view where the user left it. The user may select lines (a
// click one, Shift and Ctrl more), with no effect on the program; Ctrl+A
// selects every line, Ctrl+C copies the selected lines and the context
// menu's «Копировать всё» copies every line: in their order, exactly as
// shown, joined by "\r\n", as Unicode text on the clipboard.
inline constexpr int kLogItemHeight = 14;

HWND CreateLogList(HWND parent, int id, RECT place, HFONT font);
void AppendLogLine(HWND list, std::wstring_view line);
void ClearLogLines(HWND list);
std::vector<std::wstring> LogLines(HWND list);
std::vector<std::wstring> SelectedLogLines(HWND list);
// The lines as the clipboard gets them.
std::wstring CopiedText(const std::vector<std::wstring>& lines);

}  // namespace kt17

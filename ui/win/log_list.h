#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace kt17 {

// The log on a LISTBOX: one entry per line, exactly the text given, always
// added after the last one and never trimmed. Adding a line selects nothing
// and leaves the view where the user left it.
inline constexpr int kLogItemHeight = 14;

HWND CreateLogList(HWND parent, int id, RECT place, HFONT font);
void AppendLogLine(HWND list, std::wstring_view line);
void ClearLogLines(HWND list);
std::vector<std::wstring> LogLines(HWND list);

}  // namespace kt17

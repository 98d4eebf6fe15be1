#include <windows.h>
#include <shlobj.h>

#include <string>

#include "device/win/utf16.h"
#include "record/history_file.h"

namespace kt17 {
namespace {

// %LOCALAPPDATA%, or the known folder it normally names.
std::wstring LocalAppData() {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) break;
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
    PWSTR known = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = known;
    ::CoTaskMemFree(known);
    return folder;
}

}  // namespace

HistoryFile HistoryFile::userRecord() {
    const std::wstring base = LocalAppData();
    // Only a full path names a place of the user's; a relative one would
    // follow wherever the program happens to run.
    const bool absolute = base.size() >= 3 && base[1] == L':' && (base[2] == L'\\' || base[2] == L'/');
    const bool network = base.size() >= 2 && base[0] == L'\\' && base[1] == L'\\';
    if (!absolute && !network) return HistoryFile("");
    return HistoryFile(Utf8FromUtf16(base) + "\\kt17-updater");
}

}  // namespace kt17

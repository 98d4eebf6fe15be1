#include "device/win/kernel_handle.h"  // windows.h, which tlhelp32.h needs first

#include <tlhelp32.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/companion.h"
#include "device/win/token_user.h"
#include "device/win/utf16.h"

namespace kt17 {
namespace {

// Image names compare as the system compares file names: case does not count.
bool SameImageName(std::wstring_view a, std::wstring_view b) {
    return a.size() <= INT_MAX && b.size() <= INT_MAX &&
           ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// The file name part of the image the process runs now.
std::wstring ImageNameOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return {};
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Ends the process pid if, looked at through a handle that pins it, it
// still runs that image as this user. The handle is what is checked and what
// is ended, so a pid freed and taken by another process in between cannot
// be hit.
void EndIfOurs(DWORD pid, const std::wstring& imageName, PSID ourUser) {
    const KernelHandle process(
        ::OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return;
    std::vector<std::byte> owner = TokenUserOf(process.get());
    if (owner.empty() || !::EqualSid(SidOf(owner), ourUser)) return;
    if (!SameImageName(ImageNameOf(process.get()), imageName)) return;
    ::TerminateProcess(process.get(), 1);
}

}  // namespace

void EndCompanionProcesses(std::string_view imageName) {
    const std::wstring wanted = Utf16FromUtf8(imageName);
    if (wanted.empty()) return;
    std::vector<std::byte> us = TokenUserOf(::GetCurrentProcess());
    if (us.empty()) return;
    const KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    const DWORD self = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self || !SameImageName(entry.szExeFile, wanted)) continue;
        EndIfOurs(entry.th32ProcessID, wanted, SidOf(us));
    }
}

}  // namespace kt17

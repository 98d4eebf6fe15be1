// Ends every companion process named as this program file itself, then
// says "alive": it must never end itself.
#include <string>

#include "app/companion.h"
#include "device/win/kernel_handle.h"
#include "device/win/utf16.h"

int main() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    kt17::EndCompanionProcesses(kt17::Utf8FromUtf16(path.substr(path.find_last_of(L'\\') + 1)));
    const char alive[] = "alive\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), alive, sizeof alive - 1, &written, nullptr);
    return 0;
}

/*
 * Makes a per-test folder under the temporary folder and deletes it with its contents in the
 * destructor, dropping file-system errors on the way.
 */
#include "tests/win/app/scratch_dir_win.h"

#include <filesystem>
#include <system_error>

#include "device/win/kernel_handle.h"

namespace kt17::test {

ScratchDir::ScratchDir() {
    static int made = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    // Process id and counter keep names apart between running processes and within one: process
    // 812 makes kt17-test-812-1, then kt17-test-812-2.
    path_ = std::wstring(temp) + L"kt17-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(++made);
    std::error_code ignored;
    std::filesystem::create_directories(path_, ignored);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring ScratchDir::subdir(const std::wstring& name) const {
    const std::wstring folder = path_ + L"\\" + name;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

bool CopyProgram(const std::wstring& from, const std::wstring& to) {
    return ::CopyFileW(from.c_str(), to.c_str(), FALSE) != FALSE;
}

}  // namespace kt17::test

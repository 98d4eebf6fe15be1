// The record's place on Windows: %LOCALAPPDATA%\kt17-updater, and links
// (symbolic links, junctions' kin) where the directory or the file should be
// are refused without writing through them.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "record/history_file.h"
#include "tests/record/scratch_place.h"

namespace kt17::test {
namespace {

namespace fs = std::filesystem;

TEST(RecordPlace, IsInTheUsersLocalApplicationData) {
    std::wstring saved(32768, L'\0');
    saved.resize(::GetEnvironmentVariableW(L"LOCALAPPDATA", saved.data(), static_cast<DWORD>(saved.size())));
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\users\\tester\\AppData\\Local");
    EXPECT_EQ(HistoryFile::userRecord().path(), "C:\\users\\tester\\AppData\\Local\\kt17-updater\\history.jsonl");
    // A relative value names no place of the user's.
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", L"AppData\\Local");
    EXPECT_TRUE(HistoryFile::userRecord().directory().empty());
    EXPECT_EQ(HistoryFile::userRecord().append("{}").error, HistoryError::NoPlace);
    ::SetEnvironmentVariableW(L"LOCALAPPDATA", saved.empty() ? nullptr : saved.c_str());
}

struct Linked {
    const char* name;
    bool directory;  // the place itself is the link; otherwise the file
};

class LinkedPlace : public ::testing::TestWithParam<Linked> {};

TEST_P(LinkedPlace, IsRefusedAndNothingIsWrittenThroughIt) {
    ScratchPlace scratch;
    const fs::path target = scratch.root() / "elsewhere";
    const bool directory = GetParam().directory;
    if (directory) {
        fs::create_directory(target);
    } else {
        WriteFileBytes(target, "precious");
        fs::create_directory(scratch.place());
    }
    const fs::path link = directory ? fs::path(scratch.place()) : scratch.recordFile();
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // Wine says yes and makes nothing: only a link that is there counts.
    const bool made = ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                            (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | kUnprivileged);
    const DWORD attributes = ::GetFileAttributesW(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this system makes no symbolic links here";
    }

    const HistoryStatus status = HistoryFile(scratch.place()).append("{}");
    EXPECT_EQ(status.error, HistoryError::NotPrivate) << status.text();
    if (directory) {
        EXPECT_FALSE(fs::exists(target / "history.jsonl"));
    } else {
        EXPECT_EQ(FileBytes(target), "precious");
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedPlace,
                         ::testing::Values(Linked{"PlaceIsALink", true}, Linked{"RecordIsALink", false}),
                         [](const ::testing::TestParamInfo<Linked>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17::test

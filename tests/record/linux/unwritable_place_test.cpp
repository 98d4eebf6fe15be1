// Places the record cannot be written to: links where the directory or the
// file should be, a FIFO, places another user owns or can write to, no
// permission, a full disk. Each append says so at once, writes nowhere else,
// and leaves what the record already held readable. And the place the record
// makes for itself is the user's alone.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "record/history_file.h"
#include "record/history_reader.h"
#include "record/record_json.h"
#include "tests/record/record_samples.h"
#include "tests/record/scratch_place.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uid_t kOther = 65533;  // another local user
constexpr uid_t kTester = 61020;  // the user a root run switches to

const std::string kRecord = EncodeRecord(StartRecord("a", "2026-12-01T09:00:00Z"));

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777U;
}

// Runs body in a child process; its exit code. With a place given and root,
// as kTester, to whom the place is handed first.
int InChild(const std::optional<fs::path>& place, const std::function<int()>& body) {
    const bool root = ::geteuid() == 0 && place;
    if (root) {
        for (auto it = fs::recursive_directory_iterator(*place); it != fs::recursive_directory_iterator(); ++it) {
            EXPECT_EQ(::lchown(it->path().c_str(), kTester, kTester), 0);
        }
        EXPECT_EQ(::lchown(place->c_str(), kTester, kTester), 0);
        // The user must be able to pass through the scratch folder to it.
        EXPECT_EQ(::chmod(place->parent_path().c_str(), 0711), 0);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (root && (::setresgid(kTester, kTester, kTester) != 0 || ::setresuid(kTester, kTester, kTester) != 0)) {
            ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Unwritable {
    const char* name;
    bool needsRoot;
    // Spoils the place (a fresh directory inside scratch, already holding
    // one record unless the row replaces it).
    std::function<void(const ScratchPlace&)> arrange;
    HistoryError expected;
};

class UnwritablePlace : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritablePlace, AnAppendSaysSoAtOnceAndWritesNowhereElse) {
    const Unwritable& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
    ScratchPlace scratch;
    const HistoryFile file(scratch.place());
    ASSERT_TRUE(file.append(kRecord).ok());
    WriteFileBytes(scratch.root() / "elsewhere", "precious");
    row.arrange(scratch);

    const auto began = std::chrono::steady_clock::now();
    const HistoryStatus status = file.append(EncodeRecord(StartRecord("b", "2026-12-02T09:00:00Z")));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 500ms);
    EXPECT_EQ(status.error, row.expected) << status.text();
    EXPECT_EQ(FileBytes(scratch.root() / "elsewhere"), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Places, UnwritablePlace,
    ::testing::Values(
        Unwritable{"PlaceIsALink", false,
                   [](const ScratchPlace& s) {
                       fs::rename(s.place(), s.root() / "real");
                       fs::create_directory_symlink(s.root() / "real", s.place());
                   },
                   HistoryError::NotPrivate},
        Unwritable{"RecordIsALink", false,
                   [](const ScratchPlace& s) {
                       fs::remove(s.recordFile());
                       fs::create_symlink(s.root() / "elsewhere", s.recordFile());
                   },
                   HistoryError::NotPrivate},
        Unwritable{"RecordIsAFifo", false,
                   [](const ScratchPlace& s) {
                       fs::remove(s.recordFile());
                       ASSERT_EQ(::mkfifo(s.recordFile().c_str(), 0600), 0);
                   },
                   HistoryError::NotPrivate},
        Unwritable{"RecordIsADirectory", false,
                   [](const ScratchPlace& s) {
                       fs::remove(s.recordFile());
                       fs::create_directory(s.recordFile());
                   },
                   HistoryError::WriteFailed},
        Unwritable{"PlaceWritableByTheGroup", false,
                   [](const ScratchPlace& s) { ASSERT_EQ(::chmod(s.place().c_str(), 0770), 0); },
                   HistoryError::NotPrivate},
        Unwritable{"PlaceWritableByAll", false,
                   [](const ScratchPlace& s) { ASSERT_EQ(::chmod(s.place().c_str(), 01777), 0); },
                   HistoryError::NotPrivate},
        Unwritable{"PlaceOfAnotherUser", true,
                   [](const ScratchPlace& s) { ASSERT_EQ(::chown(s.place().c_str(), kOther, kOther), 0); },
                   HistoryError::NotPrivate},
        Unwritable{"RecordOfAnotherUser", true,
                   [](const ScratchPlace& s) { ASSERT_EQ(::chown(s.recordFile().c_str(), kOther, kOther), 0); },
                   HistoryError::NotPrivate},
        Unwritable{"PlaceUnderAFile", false,
                   [](const ScratchPlace& s) {
                       fs::remove_all(s.place());
                       WriteFileBytes(s.place(), "a file");
                   },
                   HistoryError::NotPrivate}),
    [](const ::testing::TestParamInfo<Unwritable>& row) { return std::string(row.param.name); });

// Permission and space run out in a process of their own: another user's
// with root, and a file size limit standing in for a full disk.
TEST(UnwritablePlace, NoPermissionIsAnErrorAndNoThrow) {
    ScratchPlace scratch;
    const HistoryFile file(scratch.place());
    ASSERT_TRUE(file.append(kRecord).ok());
    ASSERT_EQ(::chmod(scratch.recordFile().c_str(), 0400), 0);
    const int said = InChild(scratch.place(), [&] {
        const HistoryStatus status = file.append(kRecord);
        return status.error == HistoryError::WriteFailed && status.systemError == EACCES ? 0 : 1;
    });
    EXPECT_EQ(said, 0);
}

TEST(UnwritablePlace, AFullDiskLeavesTheRecordAsItWas) {
    ScratchPlace scratch;
    const HistoryFile file(scratch.place());
    ASSERT_TRUE(file.append(kRecord).ok());
    const std::string before = FileBytes(scratch.recordFile());
    const int said = InChild(std::nullopt, [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for part of the next line only.
        const rlimit limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const HistoryStatus status = file.append(EncodeRecord(StartRecord("b", "2026-12-02T09:00:00Z")));
        return status.error == HistoryError::WriteFailed && status.systemError == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(said, 0);
    EXPECT_EQ(FileBytes(scratch.recordFile()), before);
    // And the next append, with room again, goes on a line of its own.
    ASSERT_TRUE(file.append(EncodeRecord(StartRecord("c", "2026-12-03T09:00:00Z"))).ok());
    const HistoryQuery query = QueryHistory(file);
    EXPECT_TRUE(query.warnings.empty());
    EXPECT_EQ(query.attempts.size(), 2u);
}

TEST(RecordPlace, IsTheUsersAloneEvenWhenItWasLeftOpenToReading) {
    ScratchPlace scratch;
    const mode_t mask = ::umask(0);  // a careless umask must not widen anything
    EXPECT_TRUE(HistoryFile(scratch.place() + "/deeper").append(kRecord).ok());
    ::umask(mask);
    EXPECT_EQ(ModeOf(scratch.place()), 0700U);
    EXPECT_EQ(ModeOf(scratch.place() + "/deeper"), 0700U);
    EXPECT_EQ(ModeOf(scratch.place() + "/deeper/history.jsonl"), 0600U);

    ASSERT_EQ(::chmod(scratch.place().c_str(), 0755), 0);
    WriteFileBytes(scratch.recordFile(), kRecord + "\n");
    ASSERT_EQ(::chmod(scratch.recordFile().c_str(), 0644), 0);
    EXPECT_TRUE(HistoryFile(scratch.place()).append(kRecord).ok());
    EXPECT_EQ(ModeOf(scratch.place()), 0700U);
    EXPECT_EQ(ModeOf(scratch.recordFile()), 0600U);
}

TEST(RecordPlace, FollowsTheStateHomeAndFallsBackToTheHome) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string state = savedState ? savedState : "";
    const std::string home = savedHome ? savedHome : "";
    ::setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(HistoryFile::userRecord().path(), "/somewhere/state/kt17-updater/history.jsonl");
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    ::setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(HistoryFile::userRecord().path(), "/home/tester/.local/state/kt17-updater/history.jsonl");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(HistoryFile::userRecord().directory(), "/home/tester/.local/state/kt17-updater");
    savedState ? ::setenv("XDG_STATE_HOME", state.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace kt17::test

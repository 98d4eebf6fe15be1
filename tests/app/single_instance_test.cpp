#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "app/single_instance_linux.h"
#include "tests/app/child_process.h"
#include "tests/app/scratch_dir.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr auto kStartLimit = 10s;
constexpr uid_t kNobody = 65534;

// Copies of the probe run with their lock directory in a scratch folder of
// their own, so tests never meet each other's locks or a real program's.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtimeDir = scratch.subdir("runtime");
        ::chmod(runtimeDir.c_str(), 0700);
        probe = scratch.subdir("bin") + "/kt17-updater";
        test::CopyExecutable(KT17_INSTANCE_PROBE, probe);
    }

    std::unique_ptr<ChildProcess> start(const std::string& program) {
        return std::make_unique<ChildProcess>(
            program, std::vector<std::string>{},
            ChildProcess::Options{{"XDG_RUNTIME_DIR=" + runtimeDir}, std::nullopt});
    }

    std::string lockPathOf(const std::string& program) const {
        return runtimeDir + "/" + InstanceLockFileName(InstanceNameOf(program));
    }

    static void ExpectSecondAndExitZero(ChildProcess& copy, const std::string& program) {
        EXPECT_EQ(copy.readLine(kStartLimit), "second");
        EXPECT_EQ(copy.readLine(kStartLimit), program);  // the box's caption
        const auto status = copy.wait(kStartLimit);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }

    test::ScratchDir scratch;
    std::string runtimeDir;
    std::string probe;
};

TEST_F(SingleInstanceTest, SecondCopyOfTheSameFileIsTurnedAwayAndTheFirstRunsOn) {
    auto first = start(probe);
    ASSERT_EQ(first->readLine(kStartLimit), "first");

    auto second = start(probe);
    ExpectSecondAndExitZero(*second, probe);
    EXPECT_TRUE(first->running());

    first->closeInput();  // the owner ends normally
    ASSERT_TRUE(first->wait(kStartLimit).has_value());
    auto next = start(probe);
    EXPECT_EQ(next->readLine(kStartLimit), "first");
}

TEST_F(SingleInstanceTest, AKilledOwnerDoesNotBlockTheNextStart) {
    auto owner = start(probe);
    ASSERT_EQ(owner->readLine(kStartLimit), "first");
    owner->kill(SIGKILL);
    ASSERT_TRUE(owner->wait(kStartLimit).has_value());

    auto next = start(probe);
    EXPECT_EQ(next->readLine(kStartLimit), "first");
}

TEST_F(SingleInstanceTest, CopiesInTwoFoldersBothRun) {
    const std::string other = scratch.subdir("elsewhere") + "/kt17-updater";
    test::CopyExecutable(probe, other);
    auto here = start(probe);
    auto there = start(other);
    EXPECT_EQ(here->readLine(kStartLimit), "first");
    EXPECT_EQ(there->readLine(kStartLimit), "first");
}

TEST_F(SingleInstanceTest, OfCopiesStartedTogetherExactlyOneRuns) {
    std::vector<std::unique_ptr<ChildProcess>> copies;
    for (int i = 0; i < 6; ++i) copies.push_back(start(probe));
    int firsts = 0;
    for (auto& copy : copies) {
        const auto line = copy->readLine(kStartLimit);
        ASSERT_TRUE(line.has_value());
        firsts += *line == "first" ? 1 : 0;
    }
    EXPECT_EQ(firsts, 1);
}

TEST_F(SingleInstanceTest, ASymlinkedLockFileIsRefusedWithoutBeingFollowed) {
    const std::string target = scratch.file("victim");
    ASSERT_EQ(::symlink(target.c_str(), lockPathOf(probe).c_str()), 0);

    auto copy = start(probe);
    ExpectSecondAndExitZero(*copy, probe);
    EXPECT_FALSE(std::filesystem::exists(target));  // O_CREAT did not go through the link

    { std::ofstream(target) << "keep"; }
    auto again = start(probe);
    ExpectSecondAndExitZero(*again, probe);
    std::ifstream kept(target);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(SingleInstanceTest, ALockFileOfAnotherUserOrNotAFileIsRefused) {
    const std::string lock = lockPathOf(probe);
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    auto copy = start(probe);
    ExpectSecondAndExitZero(*copy, probe);
    ASSERT_EQ(::rmdir(lock.c_str()), 0);

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    { std::ofstream(lock) << ""; }
    ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0);
    auto foreign = start(probe);
    ExpectSecondAndExitZero(*foreign, probe);
}

TEST(InstanceLockDirectoryTest, RuntimeDirectoryIsUsedOnlyWhenPrivate) {
    test::ScratchDir scratch;
    const std::string runtime = scratch.subdir("runtime");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";

    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(InstanceLockDirectory(), runtime);

    ::chmod(runtime.c_str(), 0777);  // others could swap the lock file
    const std::string fallback = "/tmp/kt17-updater-" + std::to_string(::geteuid());
    EXPECT_EQ(InstanceLockDirectory(), fallback);
    struct stat info {};
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 077U, 0U);

    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(InstanceLockDirectory(), fallback);

    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST(InstanceNameTest, IsThePathCutTo255Utf16Units) {
    struct Case {
        std::string path;
        std::size_t expectedBytes;
    };
    const std::string cyrillic = "Ж";        // 2 bytes, 1 unit
    const std::string astral = "\xF0\x9F\x98\x80";  // 4 bytes, 2 units
    std::string cyrillic300;
    for (int i = 0; i < 300; ++i) cyrillic300 += cyrillic;
    const Case cases[] = {
        {"/opt/kt17/kt17-updater", 22},
        {std::string(255, 'a'), 255},
        {std::string(300, 'a'), 255},
        {cyrillic300, 510},
        {std::string(254, 'a') + astral, 254},  // a pair is never split
        {std::string(253, 'a') + astral + "b", 257},
        {std::string(300, '\xFF'), 255},  // not UTF-8: a unit per byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.size());
        const std::string name = InstanceNameOf(c.path);
        EXPECT_EQ(name.size(), c.expectedBytes);
        EXPECT_EQ(name, c.path.substr(0, c.expectedBytes));
        EXPECT_EQ(InstanceNameOf(name), name);  // the same path, the same name
    }
}

TEST(InstanceNameTest, HashIsFnv1a64) {
    EXPECT_EQ(InstanceNameHash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(InstanceNameHash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_NE(InstanceLockFileName("/a/kt17-updater"), InstanceLockFileName("/b/kt17-updater"));
    EXPECT_EQ(InstanceLockFileName("a").find('/'), std::string::npos);
}

}  // namespace
}  // namespace kt17

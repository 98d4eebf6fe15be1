#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/linux/single_instance.h"
#include "app/single_instance.h"
#include "tests/app/child_process.h"
#include "tests/app/scratch_dir.h"
#include "tests/contract/single_instance_contract.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr auto kStartLimit = 10s;
constexpr uid_t kNobody = 65534;

// Copies of the probe run with their lock places in a scratch folder of
// their own, so tests never meet each other's locks or a real program's.
class LinuxProbes {
public:
    LinuxProbes() {
        runtimeRoot = scratch.subdir("run-user");
        runtimeDir = scratch.subdir("run-user/" + std::to_string(::getuid()));
        ::chmod(runtimeDir.c_str(), 0700);
        home = scratch.subdir("home");
        ::chmod(home.c_str(), 0700);
        probe = scratch.subdir("bin") + "/kt17-updater";
        test::CopyExecutable(KT17_INSTANCE_PROBE, probe);
    }

    // A home of their own too, where the lock goes when the runtime
    // directory will not do.
    std::unique_ptr<ChildProcess> start(const std::string& program) const {
        return std::make_unique<ChildProcess>(
            program, std::vector<std::string>{"--runtime-root", runtimeRoot, "--home", home},
            ChildProcess::Options{{}, std::nullopt});
    }

    std::string fallbackLockPathOf(const std::string& program) const {
        return home + "/.local/state/kt17-updater/" + InstanceLockFileName(InstanceNameOf(program));
    }

    std::string lockPathOf(const std::string& program) const {
        return runtimeDir + "/" + InstanceLockFileName(InstanceNameOf(program));
    }

    test::ScratchDir scratch;
    std::string runtimeRoot;
    std::string runtimeDir;
    std::string home;
    std::string probe;
};

// The rules only the Linux lock has: where it lies and what it refuses. The
// rules both platforms keep are the shared suite's (below).
class SingleInstanceTest : public ::testing::Test, protected LinuxProbes {
protected:
    static void ExpectSecondAndExitZero(ChildProcess& copy, const std::string& program) {
        EXPECT_EQ(copy.readLine(kStartLimit), "second");
        EXPECT_EQ(copy.readLine(kStartLimit), program);  // the box's caption
        const auto status = copy.wait(kStartLimit);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
};

// A lock file in the runtime directory that is a link, a directory or
// another user's file is never followed nor used: the lock moves on to the
// next private place, and there the one-copy rule holds as before.
TEST_F(SingleInstanceTest, ALinkedLockFileIsNeverFollowedAndTheLockMovesOn) {
    const std::string target = scratch.file("victim");
    ASSERT_EQ(::symlink(target.c_str(), lockPathOf(probe).c_str()), 0);

    auto copy = start(probe);
    EXPECT_EQ(copy->readLine(kStartLimit), "first");
    EXPECT_FALSE(std::filesystem::exists(target));  // O_CREAT did not go through the link
    EXPECT_TRUE(std::filesystem::is_regular_file(fallbackLockPathOf(probe)));
    auto second = start(probe);
    ExpectSecondAndExitZero(*second, probe);
    copy->closeInput();
    ASSERT_TRUE(copy->wait(kStartLimit).has_value());

    { std::ofstream(target) << "keep"; }
    auto again = start(probe);
    EXPECT_EQ(again->readLine(kStartLimit), "first");
    std::ifstream kept(target);
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "keep");
}

TEST_F(SingleInstanceTest, ALockFileOfAnotherUserOrNotAFileIsNotUsed) {
    const std::string lock = lockPathOf(probe);
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    auto copy = start(probe);
    EXPECT_EQ(copy->readLine(kStartLimit), "first");
    copy.reset();
    ASSERT_EQ(::rmdir(lock.c_str()), 0);

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    { std::ofstream(lock) << ""; }
    ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0);
    auto foreign = start(probe);
    EXPECT_EQ(foreign->readLine(kStartLimit), "first");
    auto second = start(probe);
    ExpectSecondAndExitZero(*second, probe);
}

// The environment a copy is started with decides nothing: copies of one
// file started with the runtime directory set, unset or elsewhere, another
// home or other XDG homes, meet one lock, the one the user's uid decides.
// The places are the machine's own here, as the program's are.
TEST_F(SingleInstanceTest, CopiesStartedUnderDifferentEnvironmentsMeetOneLock) {
    const std::string place = InstanceLockDirectory(SystemLockPlaceInputs());
    if (place.empty()) GTEST_SKIP() << "this user has no private place for the lock";
    const std::string lock = place + "/" + InstanceLockFileName(InstanceNameOf(probe));
    struct RemoveLock {
        std::string path;
        ~RemoveLock() { ::unlink(path.c_str()); }
    } removeLock{lock};

    const std::string elsewhere = scratch.subdir("elsewhere");
    ::chmod(elsewhere.c_str(), 0700);
    const std::vector<std::vector<std::string>> environments{
        {"XDG_RUNTIME_DIR=" + runtimeDir},
        {"XDG_RUNTIME_DIR"},
        {"XDG_RUNTIME_DIR=" + elsewhere, "HOME=" + home},
        {"XDG_RUNTIME_DIR", "HOME=" + elsewhere, "XDG_STATE_HOME=" + elsewhere, "XDG_CACHE_HOME=" + elsewhere},
        {"XDG_RUNTIME_DIR", "HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"},
    };
    const auto startIn = [&](const std::vector<std::string>& environment) {
        return std::make_unique<ChildProcess>(probe, std::vector<std::string>{},
                                              ChildProcess::Options{environment, std::nullopt});
    };
    auto first = startIn(environments.front());
    ASSERT_EQ(first->readLine(kStartLimit), "first");
    EXPECT_TRUE(std::filesystem::is_regular_file(lock)) << lock;
    for (std::size_t i = 1; i < environments.size(); ++i) {
        SCOPED_TRACE(i);
        auto other = startIn(environments[i]);
        ExpectSecondAndExitZero(*other, probe);
    }
    EXPECT_TRUE(first->running());
}

// The places, best first: the runtime directory the uid names, while it is
// the user's own private directory, then the state and the cache folders
// under the password database's home, made 0700 with their parents; none
// that is a link, open to others' writing or someone else's.
TEST(InstanceLockDirectoryTest, RuntimeDirectoryFirstThenStateThenCacheUnderHome) {
    test::ScratchDir scratch;
    const uid_t uid = ::getuid();
    const std::string runtimeRoot = scratch.subdir("run-user");
    const std::string runtime = runtimeRoot + "/" + std::to_string(uid);
    const std::string home = scratch.subdir("home");
    ::chmod(home.c_str(), 0700);
    const std::string state = home + "/.local/state/kt17-updater";
    const std::string cache = home + "/.cache/kt17-updater";
    const LockPlaceInputs inputs{uid, runtimeRoot, home};

    // No runtime directory: the state directory, made 0700 with its parents.
    EXPECT_EQ(InstanceLockDirectory(inputs), state);
    for (const std::string& made : {home + "/.local", home + "/.local/state", state}) {
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        EXPECT_EQ(info.st_mode & 077U, 0U) << made;
        EXPECT_EQ(info.st_uid, uid) << made;
    }

    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    EXPECT_EQ(InstanceLockDirectory(inputs), runtime);
    ::chmod(runtime.c_str(), 0750);  // others may look, not write
    EXPECT_EQ(InstanceLockDirectory(inputs), runtime);
    ::chmod(runtime.c_str(), 0770);  // others could swap the lock file
    EXPECT_EQ(InstanceLockDirectory(inputs), state);
    ::chmod(runtime.c_str(), 0702);
    EXPECT_EQ(InstanceLockDirectory(inputs), state);

    // A runtime directory that is a link, even to a private directory.
    const std::string target = scratch.subdir("private");
    ::chmod(target.c_str(), 0700);
    ASSERT_EQ(::rmdir(runtime.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), runtime.c_str()), 0);
    EXPECT_EQ(InstanceLockDirectory(inputs), state);
    // Without a home that leaves nowhere.
    EXPECT_EQ(InstanceLockDirectory({uid, runtimeRoot, std::nullopt}), "");

    // A state directory that is a link is not followed; the cache is next.
    ASSERT_EQ(::rmdir(state.c_str()), 0);
    ASSERT_EQ(::symlink(target.c_str(), state.c_str()), 0);
    EXPECT_EQ(InstanceLockDirectory(inputs), cache);

    // Directories of the user's are no place for another uid's lock.
    const uid_t other = uid + 1;
    ASSERT_EQ(::mkdir((runtimeRoot + "/" + std::to_string(other)).c_str(), 0700), 0);
    EXPECT_EQ(InstanceLockDirectory({other, runtimeRoot, home}), "");
    EXPECT_EQ(InstanceLockDirectory({uid, "", std::nullopt}), "");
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

// The shared rules on Linux: a copy's box is captioned with its path.
class LinuxCopy final : public test::contract::InstanceCopy {
public:
    explicit LinuxCopy(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
    std::optional<std::string> readLine(std::chrono::milliseconds limit) override { return child_->readLine(limit); }
    bool running() override { return child_->running(); }
    void closeInput() override { child_->closeInput(); }
    void kill() override {
        child_->kill(SIGKILL);
        child_->wait(kStartLimit);
    }
    std::optional<int> exitCode(std::chrono::milliseconds limit) override {
        const auto status = child_->wait(limit);
        if (!status.has_value()) return std::nullopt;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

private:
    std::unique_ptr<ChildProcess> child_;
};

class LinuxInstances final : public test::contract::InstancePlatform {
public:
    std::string probe() override { return probes_.probe; }
    std::string copyProbeTo(const std::string& folder) override {
        const std::string other = probes_.scratch.subdir(folder) + "/kt17-updater";
        test::CopyExecutable(probes_.probe, other);
        return other;
    }
    std::unique_ptr<test::contract::InstanceCopy> start(const std::string& program) override {
        return std::make_unique<LinuxCopy>(probes_.start(program));
    }
    std::string captionOf(const std::string& program) override { return program; }
    std::chrono::milliseconds startLimit() override { return kStartLimit; }

private:
    LinuxProbes probes_;
};

const test::contract::InstanceRow kLinuxInstances{"Linux", [] { return std::make_unique<LinuxInstances>(); }};

}  // namespace

namespace test::contract {
INSTANTIATE_TEST_SUITE_P(Shared, SingleInstanceTest, ::testing::Values(kLinuxInstances), InstancePlatformName);
}  // namespace test::contract

}  // namespace kt17

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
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

// Copies of the probe run with their lock directory in a scratch folder of
// their own, so tests never meet each other's locks or a real program's.
class LinuxProbes {
public:
    LinuxProbes() {
        runtimeDir = scratch.subdir("runtime");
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
            program, std::vector<std::string>{},
            ChildProcess::Options{{"XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + home, "XDG_STATE_HOME", "XDG_CACHE_HOME"},
                                  std::nullopt});
    }

    std::string fallbackLockPathOf(const std::string& program) const {
        return home + "/.local/state/kt17-updater/" + InstanceLockFileName(InstanceNameOf(program));
    }

    std::string lockPathOf(const std::string& program) const {
        return runtimeDir + "/" + InstanceLockFileName(InstanceNameOf(program));
    }

    test::ScratchDir scratch;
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

// Sets environment variables for one test and puts them back after it.
class EnvironmentOverride {
public:
    EnvironmentOverride(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            set(name, value);
        }
    }
    ~EnvironmentOverride() {
        for (const auto& [name, value] : saved_) set(name.c_str(), value ? value->c_str() : nullptr);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

    static void set(const char* name, const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(InstanceLockDirectoryTest, RuntimeDirectoryFirstThenStateThenCacheUnderHome) {
    test::ScratchDir scratch;
    const std::string runtime = scratch.subdir("runtime");
    const std::string home = scratch.subdir("home");
    ::chmod(home.c_str(), 0700);
    const EnvironmentOverride environment{{"XDG_RUNTIME_DIR", runtime.c_str()},
                                          {"HOME", home.c_str()},
                                          {"XDG_STATE_HOME", nullptr},
                                          {"XDG_CACHE_HOME", nullptr}};

    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(InstanceLockDirectory(), runtime);

    // Others could swap the lock file: the state directory under the home,
    // made 0700 with its parents.
    ::chmod(runtime.c_str(), 0777);
    const std::string state = home + "/.local/state/kt17-updater";
    EXPECT_EQ(InstanceLockDirectory(), state);
    for (const std::string& made : {home + "/.local", home + "/.local/state", state}) {
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        EXPECT_EQ(info.st_mode & 077U, 0U) << made;
        EXPECT_EQ(info.st_uid, ::geteuid()) << made;
    }

    EnvironmentOverride::set("XDG_RUNTIME_DIR", "relative/dir");
    EXPECT_EQ(InstanceLockDirectory(), state);

    // A state directory that is a link is not followed; the cache is next.
    ASSERT_EQ(::rmdir(state.c_str()), 0);
    ASSERT_EQ(::symlink(runtime.c_str(), state.c_str()), 0);
    EXPECT_EQ(InstanceLockDirectory(), home + "/.cache/kt17-updater");

    // The variables, when set to absolute paths, name the bases.
    const std::string ownState = scratch.subdir("own-state");
    EnvironmentOverride::set("XDG_STATE_HOME", ownState.c_str());
    EXPECT_EQ(InstanceLockDirectory(), ownState + "/kt17-updater");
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

// Where the one-copy lock goes when another local user gets in the way. The
// probe runs as a second real uid, given a runtime root and a home of its
// own, and a third uid plays the other user. Each row has a user of its own,
// so that rows run side by side never meet in /tmp. Needs root to switch and
// chown; CI has it.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/linux/single_instance.h"
#include "app/single_instance.h"
#include "tests/app/child_process.h"
#include "tests/app/scratch_dir.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr auto kStartLimit = 10s;
constexpr uid_t kOther = 65533;  // another local user, up to no good

struct Place {
    const test::ScratchDir& scratch;
    uid_t user;                 // who starts the tool
    std::string home;           // the user's, 0700
    std::string runtime;        // the user's runtime directory, private, under the runtime root
    std::string sharedTmpName;  // /tmp/kt17-updater-<uid>, where the lock once fell back to
};

void OwnedDirectory(const std::string& path, uid_t owner, mode_t mode) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// Where a "first" lock lies.
enum class LockIn { Runtime, State, Cache, Nowhere };

struct SquatCase {
    const char* name;
    uid_t user;  // no account needed: the probe is given its places
    // Prepares the trap.
    std::function<void(const Place&)> arrange;
    const char* firstWord;  // what the probe says: "first" or "noplace"
    LockIn lockIn;
};

class LockPlace : public ::testing::TestWithParam<SquatCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
        place_.user = GetParam().user;
        // nobody must reach the probe and its home through the scratch folder.
        ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
        const std::string bin = scratch_.subdir("bin");
        ASSERT_EQ(::chmod(bin.c_str(), 0755), 0);
        probe_ = bin + "/kt17-updater";
        test::CopyExecutable(KT17_INSTANCE_PROBE, probe_);
        place_.home = scratch_.file("home");
        OwnedDirectory(place_.home, place_.user, 0700);
        const std::string runtimeRoot = scratch_.subdir("run-user");
        ASSERT_EQ(::chmod(runtimeRoot.c_str(), 0755), 0);
        place_.runtime = runtimeRoot + "/" + std::to_string(place_.user);
        OwnedDirectory(place_.runtime, place_.user, 0700);
        place_.sharedTmpName = "/tmp/kt17-updater-" + std::to_string(place_.user);
        if (::access(place_.sharedTmpName.c_str(), F_OK) == 0 || errno != ENOENT) {
            ownsSharedTmpName_ = false;
            GTEST_SKIP() << place_.sharedTmpName << " exists already; not touching it";
        }
    }
    void TearDown() override {
        if (ownsSharedTmpName_ && !place_.sharedTmpName.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(place_.sharedTmpName, ignored);
        }
    }

    std::unique_ptr<ChildProcess> start() {
        return std::make_unique<ChildProcess>(
            probe_, std::vector<std::string>{"--runtime-root", scratch_.file("run-user"), "--home", place_.home},
            ChildProcess::Options{{}, place_.user});
    }

    std::string lockDirectory(LockIn where) const {
        switch (where) {
        case LockIn::Runtime: return place_.runtime;
        case LockIn::State: return place_.home + "/.local/state/kt17-updater";
        case LockIn::Cache: return place_.home + "/.cache/kt17-updater";
        case LockIn::Nowhere: break;
        }
        return {};
    }

    test::ScratchDir scratch_;
    std::string probe_;
    Place place_{scratch_, 0, {}, {}, {}};
    bool ownsSharedTmpName_ = true;
};

TEST_P(LockPlace, AnotherUserCannotKeepTheToolFromStarting) {
    const SquatCase& row = GetParam();
    row.arrange(place_);

    auto copy = start();
    const auto said = copy->readLine(kStartLimit);
    ASSERT_TRUE(said.has_value());
    ASSERT_EQ(*said, row.firstWord);
    if (*said == "noplace") {
        EXPECT_EQ(copy->readLine(kStartLimit), probe_);  // the box's caption
        const auto status = copy->wait(kStartLimit);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        return;
    }

    // The lock lies where it should, a file of the user's in a directory
    // only the user can write to.
    const std::string lock = lockDirectory(row.lockIn) + "/" + InstanceLockFileName(InstanceNameOf(probe_));
    struct stat file {};
    ASSERT_EQ(::lstat(lock.c_str(), &file), 0) << lock;
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_uid, place_.user);
    struct stat dir {};
    ASSERT_EQ(::lstat(std::filesystem::path(lock).parent_path().c_str(), &dir), 0);
    EXPECT_EQ(dir.st_uid, place_.user);
    EXPECT_EQ(dir.st_mode & 077U, 0U);

    // And there it still keeps a second copy out.
    auto second = start();
    EXPECT_EQ(second->readLine(kStartLimit), "second");
}

// No runtime directory, and the name the lock once fell back to in /tmp
// taken by the other user.
void squatSharedTmpName(const Place& place, const std::function<void(const std::string&)>& make) {
    ASSERT_EQ(::rmdir(place.runtime.c_str()), 0);
    make(place.sharedTmpName);
}

INSTANTIATE_TEST_SUITE_P(
    Squats, LockPlace,
    ::testing::Values(
        SquatCase{"RuntimeDirPrivate", 61000, [](const Place&) {}, "first", LockIn::Runtime},
        SquatCase{"NoRuntimeDirAndTheTmpNameIsAnotherUsersDirectory", 61001,
                  [](const Place& place) {
                      squatSharedTmpName(place, [](const std::string& path) { OwnedDirectory(path, kOther, 0777); });
                  },
                  "first", LockIn::State},
        SquatCase{"NoRuntimeDirAndTheTmpNameIsAnotherUsersFile", 61002,
                  [](const Place& place) {
                      squatSharedTmpName(place, [](const std::string& path) {
                          std::ofstream(path) << "";
                          ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
                      });
                  },
                  "first", LockIn::State},
        SquatCase{"NoRuntimeDirAndTheTmpNameIsALink", 61003,
                  [](const Place& place) {
                      const std::string target = place.scratch.file("theirs");
                      OwnedDirectory(target, kOther, 0777);
                      squatSharedTmpName(place, [&](const std::string& path) {
                          ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
                          ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0);
                      });
                  },
                  "first", LockIn::State},
        SquatCase{"RuntimeDirPrivateButReadOnly", 61004,
                  [](const Place& place) { EXPECT_EQ(::chmod(place.runtime.c_str(), 0500), 0); }, "first",
                  LockIn::State},
        SquatCase{"RuntimeDirOfAnotherUser", 61005,
                  [](const Place& place) { EXPECT_EQ(::chown(place.runtime.c_str(), kOther, kOther), 0); }, "first",
                  LockIn::State},
        SquatCase{"RuntimeDirALinkToAnotherUsersDirectory", 61006,
                  [](const Place& place) {
                      const std::string theirs = place.scratch.file("their-runtime");
                      OwnedDirectory(theirs, kOther, 0777);
                      ASSERT_EQ(::rmdir(place.runtime.c_str()), 0);
                      ASSERT_EQ(::symlink(theirs.c_str(), place.runtime.c_str()), 0);
                  },
                  "first", LockIn::State},
        SquatCase{"StateDirTakenInASharedFolderTheLocalFolderLeadsTo", 61007,
                  [](const Place& place) {
                      // The user keeps ~/.local on a shared disk, and the
                      // other user got there first.
                      ASSERT_EQ(::rmdir(place.runtime.c_str()), 0);
                      const std::string shared = place.scratch.file("shared-local");
                      OwnedDirectory(shared, 0, 01777);
                      OwnedDirectory(shared + "/state", kOther, 0777);
                      OwnedDirectory(shared + "/state/kt17-updater", kOther, 0777);
                      ASSERT_EQ(::symlink(shared.c_str(), (place.home + "/.local").c_str()), 0);
                  },
                  "first", LockIn::Cache},
        SquatCase{"NoPrivatePlaceAtAll", 61008,
                  [](const Place& place) {
                      // A home the user cannot write to, and no runtime directory.
                      ASSERT_EQ(::rmdir(place.runtime.c_str()), 0);
                      EXPECT_EQ(::chown(place.home.c_str(), kOther, kOther), 0);
                      EXPECT_EQ(::chmod(place.home.c_str(), 0755), 0);
                  },
                  "noplace", LockIn::Nowhere}),
    [](const ::testing::TestParamInfo<SquatCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17

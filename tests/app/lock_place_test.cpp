// Where the one-copy lock goes when another local user gets in the way. The
// probe runs as a second real uid with a home of its own, and a third uid
// plays the other user. Each row has a user of its own, so that rows run side
// by side never meet in /tmp. Needs root to switch and chown; CI has it.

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
    std::string runtime;        // a private runtime directory of the user's
    std::string sharedTmpName;  // /tmp/kt17-updater-<uid>, where the lock once fell back to
};

void OwnedDirectory(const std::string& path, uid_t owner, mode_t mode) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct SquatCase {
    const char* name;
    uid_t user;  // no account needed: the probe is given its home
    // Prepares the trap and gives the probe's environment changes.
    std::function<std::vector<std::string>(const Place&)> arrange;
    const char* firstWord;     // what the probe says: "first" or "noplace"
    std::string lockUnderHome;  // where a "first" lock lies, below the home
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
        place_.runtime = scratch_.file("runtime");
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

    std::unique_ptr<ChildProcess> start(const std::vector<std::string>& environment) {
        std::vector<std::string> changes{"HOME=" + place_.home, "XDG_RUNTIME_DIR", "XDG_STATE_HOME",
                                         "XDG_CACHE_HOME"};
        changes.insert(changes.end(), environment.begin(), environment.end());
        return std::make_unique<ChildProcess>(probe_, std::vector<std::string>{},
                                              ChildProcess::Options{changes, place_.user});
    }

    test::ScratchDir scratch_;
    std::string probe_;
    Place place_{scratch_, 0, {}, {}, {}};
    bool ownsSharedTmpName_ = true;
};

TEST_P(LockPlace, AnotherUserCannotKeepTheToolFromStarting) {
    const SquatCase& row = GetParam();
    const std::vector<std::string> environment = row.arrange(place_);

    auto copy = start(environment);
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
    const std::string lock = place_.home + row.lockUnderHome + "/" + InstanceLockFileName(InstanceNameOf(probe_));
    struct stat file {};
    ASSERT_EQ(::lstat(lock.c_str(), &file), 0) << lock;
    EXPECT_TRUE(S_ISREG(file.st_mode));
    EXPECT_EQ(file.st_uid, place_.user);
    struct stat dir {};
    ASSERT_EQ(::lstat(std::filesystem::path(lock).parent_path().c_str(), &dir), 0);
    EXPECT_EQ(dir.st_uid, place_.user);
    EXPECT_EQ(dir.st_mode & 077U, 0U);

    // And there it still keeps a second copy out.
    auto second = start(environment);
    EXPECT_EQ(second->readLine(kStartLimit), "second");
}

std::vector<std::string> squatSharedTmpName(const Place& place, const std::function<void(const std::string&)>& make) {
    make(place.sharedTmpName);
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Squats, LockPlace,
    ::testing::Values(
        SquatCase{"NoRuntimeDirAndTheTmpNameIsAnotherUsersDirectory", 61001,
                  [](const Place& place) {
                      return squatSharedTmpName(place, [](const std::string& path) {
                          OwnedDirectory(path, kOther, 0777);
                      });
                  },
                  "first", "/.local/state/kt17-updater"},
        SquatCase{"NoRuntimeDirAndTheTmpNameIsAnotherUsersFile", 61002,
                  [](const Place& place) {
                      return squatSharedTmpName(place, [](const std::string& path) {
                          std::ofstream(path) << "";
                          ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
                      });
                  },
                  "first", "/.local/state/kt17-updater"},
        SquatCase{"NoRuntimeDirAndTheTmpNameIsALink", 61003,
                  [](const Place& place) {
                      const std::string target = place.scratch.file("theirs");
                      OwnedDirectory(target, kOther, 0777);
                      return squatSharedTmpName(place, [&](const std::string& path) {
                          ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
                          ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0);
                      });
                  },
                  "first", "/.local/state/kt17-updater"},
        SquatCase{"RuntimeDirPrivateButReadOnly", 61004,
                  [](const Place& place) {
                      EXPECT_EQ(::chmod(place.runtime.c_str(), 0500), 0);
                      return std::vector<std::string>{"XDG_RUNTIME_DIR=" + place.runtime};
                  },
                  "first", "/.local/state/kt17-updater"},
        SquatCase{"RuntimeDirOfAnotherUser", 61005,
                  [](const Place& place) {
                      const std::string theirs = place.scratch.file("their-runtime");
                      OwnedDirectory(theirs, kOther, 0700);
                      return std::vector<std::string>{"XDG_RUNTIME_DIR=" + theirs};
                  },
                  "first", "/.local/state/kt17-updater"},
        SquatCase{"StateDirTakenInASharedStateHome", 61006,
                  [](const Place& place) {
                      // The user pointed the state home at a shared folder,
                      // and the other user got there first.
                      const std::string shared = place.scratch.file("shared-state");
                      OwnedDirectory(shared, 0, 01777);
                      OwnedDirectory(shared + "/kt17-updater", kOther, 0777);
                      return std::vector<std::string>{"XDG_STATE_HOME=" + shared};
                  },
                  "first", "/.cache/kt17-updater"},
        SquatCase{"NoPrivatePlaceAtAll", 61007,
                  [](const Place& place) {
                      // A home the user cannot write to, and no runtime directory.
                      EXPECT_EQ(::chown(place.home.c_str(), kOther, kOther), 0);
                      EXPECT_EQ(::chmod(place.home.c_str(), 0755), 0);
                      return std::vector<std::string>{};
                  },
                  "noplace", ""}),
    [](const ::testing::TestParamInfo<SquatCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17

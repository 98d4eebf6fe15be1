#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/companion.h"
#include "tests/app/child_process.h"
#include "tests/app/scratch_dir.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr uid_t kNobody = 65534;

// Harmless stand-ins for the companion program: copies of sleep under the
// names that matter.
class CompanionTest : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> startAs(const std::string& imageName,
                                          std::optional<uid_t> uid = std::nullopt) {
        const std::string program = scratch.file(imageName);
        test::CopyExecutable("/bin/sleep", program);
        ::chmod(scratch.path().c_str(), 0755);  // reachable for another user too
        auto child = std::make_unique<ChildProcess>(program, std::vector<std::string>{"60"},
                                                    ChildProcess::Options{{}, uid});
        EXPECT_TRUE(test::WaitForProcessName(child->pid(), imageName, 10s));
        return child;
    }

    static bool KilledBySigkill(ChildProcess& child) {
        const auto status = child.wait(10s);
        return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    }

    test::ScratchDir scratch;
};

// The name in any case of its letters, as Windows ends it (wine keeps the
// case it was started with), and nothing longer, shorter or otherwise near.
TEST_F(CompanionTest, EndsOnlyProcessesOfThatNameInAnyCase) {
    auto companion = startAs("RLC_kt17.exe");
    auto upperCase = startAs("RLC_KT17.EXE");
    auto lowerCase = startAs("rlc_kt17.exe");
    auto longer = startAs("RLC_kt17.exe2");
    auto shorter = startAs("RLC_kt17.ex");
    auto near = startAs("RLC_kt17-exe");

    EndCompanionProcesses(kCompanionImageName);

    EXPECT_TRUE(KilledBySigkill(*companion));
    EXPECT_TRUE(KilledBySigkill(*upperCase));
    EXPECT_TRUE(KilledBySigkill(*lowerCase));
    EXPECT_TRUE(longer->running());
    EXPECT_TRUE(shorter->running());
    EXPECT_TRUE(near->running());
}

TEST_F(CompanionTest, TheEnderRunsOnItsOwnThread) {
    auto companion = startAs("RLC_kt17.exe");
    {
        CompanionEnder ender;  // joined on leaving the scope
    }
    EXPECT_TRUE(KilledBySigkill(*companion));
}

TEST_F(CompanionTest, AProcessOfAnotherUserSurvives) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    auto foreign = startAs("RLC_kt17.exe", kNobody);
    EndCompanionProcesses(kCompanionImageName);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(foreign->running());
}

TEST_F(CompanionTest, NoCompanionRunningChangesNothing) {
    auto bystander = startAs("sleep-bystander");
    EndCompanionProcesses(kCompanionImageName);
    EndCompanionProcesses("");
    EXPECT_TRUE(bystander->running());
}

}  // namespace
}  // namespace kt17

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/companion.h"
#include "tests/win/app/child_process_win.h"
#include "tests/win/app/scratch_dir_win.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// The exit code TerminateProcess gives an ended companion.
constexpr DWORD kEndedByUs = 1;

// Copies of a program that only sleeps, under the names that matter. (Wine
// runs every process as the one user, so a process of another user cannot
// be made here.)
class CompanionWinTest : public ::testing::Test {
protected:
    std::unique_ptr<ChildProcess> startAs(const std::wstring& imageName,
                                          const std::wstring& standIn = L"kt17_companion_stand_in.exe") {
        const std::wstring program = scratch.subdir(std::to_wstring(++copies)) + L"\\" + imageName;
        EXPECT_TRUE(test::CopyProgram(test::OwnProgramFolder() + L"\\" + standIn, program));
        auto child = std::make_unique<ChildProcess>(program);
        EXPECT_TRUE(child->started());
        // Once its first line comes, it has started its own code, and the
        // system's process list shows it under its image name.
        if (child->started()) static_cast<void>(child->readLine(10s));
        return child;
    }

    static bool EndedByUs(ChildProcess& child) { return child.wait(10s) == kEndedByUs; }

    test::ScratchDir scratch;
    int copies = 0;
};

TEST_F(CompanionWinTest, EndsProcessesOfThatNameInAnyCaseAndNoOther) {
    std::vector<std::unique_ptr<ChildProcess>> ended;
    for (const wchar_t* name : {L"RLC_kt17.exe", L"rlc_KT17.EXE"}) ended.push_back(startAs(name));
    std::vector<std::unique_ptr<ChildProcess>> spared;
    for (const wchar_t* name : {L"RLC_kt17x.exe", L"XRLC_kt17.exe", L"RLC_kt1.exe"}) spared.push_back(startAs(name));

    EndCompanionProcesses(kCompanionImageName);

    for (auto& child : ended) EXPECT_TRUE(EndedByUs(*child));
    for (auto& child : spared) EXPECT_TRUE(child->running());
}

// The 32-bit program on 64-bit Windows: the system's process list shows it
// 64-bit processes too, and their image name and token can be read and the
// process ended through the rights it asks for.
TEST_F(CompanionWinTest, EndsA64BitCompanionFromThis32BitProgram) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "this build is not the 32-bit one";
    const std::wstring standIn = L"kt17_companion_stand_in64.exe";
    if (::GetFileAttributesW((test::OwnProgramFolder() + L"\\" + standIn).c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "no 64-bit stand-in: no 64-bit mingw-w64 compiler on the build machine";
    }
    BOOL wow64 = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &wow64) || !wow64) GTEST_SKIP() << "not a 64-bit system";
    auto companion = startAs(L"RLC_kt17.exe", standIn);
    auto bystander = startAs(L"kt17-bystander64.exe", standIn);
    EndCompanionProcesses(kCompanionImageName);
    EXPECT_TRUE(EndedByUs(*companion));
    EXPECT_TRUE(bystander->running());
}

TEST_F(CompanionWinTest, NeverEndsTheProcessThatAsks) {
    // A program ends the processes named as itself and lives on. The name is
    // this test's own, so tests running beside it leave both alone.
    const std::wstring name = L"kt17-self-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    auto namesake = startAs(name);
    const std::wstring ender = scratch.subdir(L"ender") + L"\\" + name;
    ASSERT_TRUE(test::CopyProgram(test::OwnProgramFolder() + L"\\kt17_companion_ender_probe.exe", ender));
    ChildProcess asking(ender);

    EXPECT_EQ(asking.readLine(10s), "alive");
    EXPECT_EQ(asking.wait(10s), 0U);
    EXPECT_TRUE(EndedByUs(*namesake));
}

TEST_F(CompanionWinTest, TheEnderRunsOnItsOwnThread) {
    auto companion = startAs(L"RLC_kt17.exe");
    {
        CompanionEnder ender;  // joined on leaving the scope
    }
    EXPECT_TRUE(EndedByUs(*companion));
}

TEST_F(CompanionWinTest, NoCompanionRunningChangesNothing) {
    auto bystander = startAs(L"kt17-bystander.exe");
    EndCompanionProcesses(kCompanionImageName);
    EndCompanionProcesses("");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(bystander->running());
}

}  // namespace
}  // namespace kt17

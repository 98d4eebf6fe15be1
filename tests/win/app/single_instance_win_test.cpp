#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "device/win/utf16.h"
#include "tests/win/app/child_process_win.h"
#include "tests/win/app/scratch_dir_win.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr auto kStartLimit = 20s;

// The name a copy started from this file gives its semaphore and its box.
std::string NameOf(std::wstring path) {
    std::replace(path.begin(), path.end(), L'\\', L'/');
    return Utf8FromUtf16(path);
}

// Copies of the probe named as the program, in a folder whose name is not
// ASCII, so the path travels through UTF-16 and UTF-8 both ways.
class SingleInstanceWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        probe = copyProbeTo(L"Сервис\\bin");
        ASSERT_FALSE(probe.empty());
    }

    std::wstring copyProbeTo(const std::wstring& folder) {
        const std::wstring program = scratch.subdir(folder) + L"\\kt17-updater.exe";
        if (!test::CopyProgram(test::OwnProgramFolder() + L"\\kt17_instance_probe_win.exe", program)) return {};
        return program;
    }

    static std::unique_ptr<ChildProcess> start(const std::wstring& program) {
        auto child = std::make_unique<ChildProcess>(program);
        EXPECT_TRUE(child->started());
        return child;
    }

    // A second copy: refused, its box captioned with the path; ends with 0
    // once its box (standard input) is closed.
    static void ExpectSecondAndExitZero(ChildProcess& copy, const std::wstring& program) {
        EXPECT_EQ(copy.readLine(kStartLimit), "second");
        EXPECT_EQ(copy.readLine(kStartLimit), NameOf(program));
        copy.closeInput();
        EXPECT_EQ(copy.wait(kStartLimit), 0U);
    }

    test::ScratchDir scratch;
    std::wstring probe;
};

TEST_F(SingleInstanceWinTest, SecondCopyOfTheSameFileIsTurnedAwayAndTheFirstRunsOn) {
    auto first = start(probe);
    ASSERT_EQ(first->readLine(kStartLimit), "first");

    auto second = start(probe);
    ExpectSecondAndExitZero(*second, probe);
    EXPECT_TRUE(first->running());

    first->closeInput();  // the owner ends normally and gives the count back
    EXPECT_EQ(first->wait(kStartLimit), 0U);
    auto next = start(probe);
    EXPECT_EQ(next->readLine(kStartLimit), "first");
}

TEST_F(SingleInstanceWinTest, ARefusedCopyWhoseBoxIsOpenDoesNotKeepLaterStartsOut) {
    auto owner = start(probe);
    ASSERT_EQ(owner->readLine(kStartLimit), "first");
    auto refused = start(probe);
    ASSERT_EQ(refused->readLine(kStartLimit), "second");

    // The owner is killed and never gives its count back: only if nobody
    // else holds the semaphore does it go with the owner.
    owner->kill();
    auto next = start(probe);
    EXPECT_EQ(next->readLine(kStartLimit), "first");
    EXPECT_TRUE(refused->running());  // its box is still open
}

TEST_F(SingleInstanceWinTest, AKilledOwnerDoesNotBlockTheNextStart) {
    auto owner = start(probe);
    ASSERT_EQ(owner->readLine(kStartLimit), "first");
    owner->kill();

    auto next = start(probe);
    EXPECT_EQ(next->readLine(kStartLimit), "first");
}

TEST_F(SingleInstanceWinTest, CopiesInTwoFoldersBothRun) {
    const std::wstring other = copyProbeTo(L"elsewhere");
    ASSERT_FALSE(other.empty());
    auto here = start(probe);
    auto there = start(other);
    EXPECT_EQ(here->readLine(kStartLimit), "first");
    EXPECT_EQ(there->readLine(kStartLimit), "first");
}

TEST_F(SingleInstanceWinTest, OfCopiesStartedTogetherExactlyOneRuns) {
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

TEST_F(SingleInstanceWinTest, AnObjectOfAnotherKindUnderTheNameTurnsEveryCopyAway) {
    // The semaphore cannot be made: the copy counts as a second one.
    const KernelHandle squatter(::CreateEventW(nullptr, TRUE, FALSE, Utf16FromUtf8(NameOf(probe)).c_str()));
    ASSERT_TRUE(squatter);
    auto copy = start(probe);
    ExpectSecondAndExitZero(*copy, probe);
}

TEST(InstanceNameWinTest, IsTheProgramPathWithForwardSlashes) {
    const std::string name = CurrentInstanceName();
    EXPECT_EQ(name, NameOf(test::OwnProgramPath()));
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_EQ(AcquireInstanceLock(""), nullptr);
}

}  // namespace
}  // namespace kt17

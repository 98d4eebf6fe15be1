#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "device/win/utf16.h"
#include "tests/win/app/child_process_win.h"
#include "tests/contract/single_instance_contract.h"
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
// ASCII, so the path travels through UTF-16 and UTF-8 both ways. The rules
// only the Windows lock has; those both platforms keep are the shared
// suite's (below).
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

// The shared rules on Windows, with the same probe folder as above.
class Win32Copy final : public test::contract::InstanceCopy {
public:
    explicit Win32Copy(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
    std::optional<std::string> readLine(std::chrono::milliseconds limit) override { return child_->readLine(limit); }
    bool running() override { return child_->running(); }
    void closeInput() override { child_->closeInput(); }
    void kill() override { child_->kill(); }
    std::optional<int> exitCode(std::chrono::milliseconds limit) override {
        const auto code = child_->wait(limit);
        if (!code.has_value()) return std::nullopt;
        return static_cast<int>(*code);
    }

private:
    std::unique_ptr<ChildProcess> child_;
};

class Win32Instances final : public test::contract::InstancePlatform {
public:
    std::string probe() override { return copyProbeTo("Сервис\\bin"); }
    std::string copyProbeTo(const std::string& folder) override {
        const std::wstring program = scratch_.subdir(Utf16FromUtf8(folder)) + L"\\kt17-updater.exe";
        if (!test::CopyProgram(test::OwnProgramFolder() + L"\\kt17_instance_probe_win.exe", program)) return {};
        return Utf8FromUtf16(program);
    }
    std::unique_ptr<test::contract::InstanceCopy> start(const std::string& program) override {
        auto child = std::make_unique<ChildProcess>(Utf16FromUtf8(program));
        EXPECT_TRUE(child->started());
        return std::make_unique<Win32Copy>(std::move(child));
    }
    std::string captionOf(const std::string& program) override { return NameOf(Utf16FromUtf8(program)); }
    std::chrono::milliseconds startLimit() override { return kStartLimit; }

private:
    test::ScratchDir scratch_;
};

const test::contract::InstanceRow kWin32Instances{"Win32", [] { return std::make_unique<Win32Instances>(); }};

}  // namespace

namespace test::contract {
INSTANTIATE_TEST_SUITE_P(Shared, SingleInstanceTest, ::testing::Values(kWin32Instances), InstancePlatformName);
}  // namespace test::contract

}  // namespace kt17

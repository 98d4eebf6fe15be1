#pragma once

// One copy of the program per program file: the rules both platforms keep,
// one suite run with real processes on each (a probe program that only takes
// the lock, copied under the program's name into a scratch folder of the
// test's own). What only one platform has (where the lock lies and what it
// refuses, the kind of the system object) stays in that platform's tests.
//   INSTANTIATE_TEST_SUITE_P(Shared, SingleInstanceTest, ::testing::Values(row), InstancePlatformName);

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kt17::test::contract {

// A started copy of the probe: it writes "first" when it took the lock, or
// "second" and its box's caption when it was turned away, then waits for its
// standard input to close.
class InstanceCopy {
public:
    virtual ~InstanceCopy() = default;
    virtual std::optional<std::string> readLine(std::chrono::milliseconds limit) = 0;
    virtual bool running() = 0;
    virtual void closeInput() = 0;
    // Ends it at once, as a crash or the task manager would.
    virtual void kill() = 0;
    // Its exit code once it has ended, nothing if it still runs after limit.
    virtual std::optional<int> exitCode(std::chrono::milliseconds limit) = 0;
};

// A platform's probe copies in a scratch folder of their own.
class InstancePlatform {
public:
    virtual ~InstancePlatform() = default;
    // The probe under the program's name; empty if it could not be copied.
    virtual std::string probe() = 0;
    // Another copy of the probe file, in a folder of that name.
    virtual std::string copyProbeTo(const std::string& folder) = 0;
    virtual std::unique_ptr<InstanceCopy> start(const std::string& program) = 0;
    // The caption of the box a turned-away copy of program shows.
    virtual std::string captionOf(const std::string& program) = 0;
    virtual std::chrono::milliseconds startLimit() = 0;
};

struct InstanceRow {
    const char* name;
    std::function<std::unique_ptr<InstancePlatform>()> open;
};

inline std::string InstancePlatformName(const ::testing::TestParamInfo<InstanceRow>& row) {
    return row.param.name;
}

class SingleInstanceTest : public ::testing::TestWithParam<InstanceRow> {
protected:
    void SetUp() override {
        program = platform->probe();
        ASSERT_FALSE(program.empty());
    }

    std::optional<std::string> lineOf(InstanceCopy& copy) { return copy.readLine(platform->startLimit()); }

    // A turned-away copy: refused, its box captioned with the path; ends
    // with 0 once its box (standard input) is closed.
    void expectSecondAndExitZero(InstanceCopy& copy) {
        EXPECT_EQ(lineOf(copy), "second");
        EXPECT_EQ(lineOf(copy), platform->captionOf(program));
        copy.closeInput();
        EXPECT_EQ(copy.exitCode(platform->startLimit()), 0);
    }

    std::unique_ptr<InstancePlatform> platform = GetParam().open();
    std::string program;
};

TEST_P(SingleInstanceTest, SecondCopyOfTheSameFileIsTurnedAwayAndTheFirstRunsOn) {
    auto first = platform->start(program);
    ASSERT_EQ(lineOf(*first), "first");

    auto second = platform->start(program);
    expectSecondAndExitZero(*second);
    EXPECT_TRUE(first->running());

    first->closeInput();  // the owner ends normally
    EXPECT_EQ(first->exitCode(platform->startLimit()), 0);
    auto next = platform->start(program);
    EXPECT_EQ(lineOf(*next), "first");
}

TEST_P(SingleInstanceTest, AKilledOwnerDoesNotBlockTheNextStart) {
    auto owner = platform->start(program);
    ASSERT_EQ(lineOf(*owner), "first");
    owner->kill();

    auto next = platform->start(program);
    EXPECT_EQ(lineOf(*next), "first");
}

TEST_P(SingleInstanceTest, CopiesInTwoFoldersBothRun) {
    const std::string other = platform->copyProbeTo("elsewhere");
    ASSERT_FALSE(other.empty());
    auto here = platform->start(program);
    auto there = platform->start(other);
    EXPECT_EQ(lineOf(*here), "first");
    EXPECT_EQ(lineOf(*there), "first");
}

TEST_P(SingleInstanceTest, OfCopiesStartedTogetherExactlyOneRuns) {
    std::vector<std::unique_ptr<InstanceCopy>> copies;
    for (int i = 0; i < 6; ++i) copies.push_back(platform->start(program));
    int firsts = 0;
    for (auto& copy : copies) {
        const auto line = lineOf(*copy);
        ASSERT_TRUE(line.has_value());
        firsts += *line == "first" ? 1 : 0;
    }
    EXPECT_EQ(firsts, 1);
}

}  // namespace kt17::test::contract

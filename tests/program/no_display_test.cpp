// The shipped program and the demo started where there is no display at all
// (no DISPLAY, no WAYLAND_DISPLAY, no Qt platform asked for): one line in
// Russian and exit status 1, never Qt's abort.
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/app/child_process.h"

namespace kt17::program {
namespace {

using namespace std::chrono_literals;

struct ProgramWithoutDisplay {
    const char* row;
    const char* name;  // as the program calls itself
    const char* path;
};

class StartWithoutDisplay : public ::testing::TestWithParam<ProgramWithoutDisplay> {};

TEST_P(StartWithoutDisplay, SaysItNeedsAGraphicalSessionAndEndsWithOne) {
    const ProgramWithoutDisplay& program = GetParam();
    test::ChildProcess process(program.path, {},
                               test::ChildProcess::Options{{}, std::nullopt, /*emptyEnvironment=*/true,
                                                           /*errorsToOutput=*/true});
    std::string said;
    while (const auto line = process.readLine(10s)) said += *line + "\n";
    const auto status = process.wait(10s);
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ", said:\n" << said;
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(said, std::string(program.name) +
                        ": нужен графический сеанс (переменная DISPLAY или WAYLAND_DISPLAY не задана)\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, StartWithoutDisplay,
                         ::testing::Values(ProgramWithoutDisplay{"Tool", "kt17-updater", KT17_UPDATER_PROGRAM},
                                           ProgramWithoutDisplay{"Demo", "kt17-demo", KT17_DEMO_PROGRAM}),
                         [](const auto& entry) { return std::string(entry.param.row); });

}  // namespace
}  // namespace kt17::program

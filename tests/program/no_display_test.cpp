// The shipped program and the demo started where there is no display to
// show their window on: none given at all (no DISPLAY, no WAYLAND_DISPLAY, no
// Qt platform asked for), or one given that cannot be opened (an X display
// with no server, a Wayland socket that is not there). One line in Russian
// and exit status 1, never Qt's abort or its English lines.
#include <sys/wait.h>

#include <string>
#include <vector>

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

// No server answers this display: the test's own Xvfb servers take low numbers.
constexpr const char* kDeadDisplay = ":65531";

struct Session {
    const char* row;
    std::vector<std::string> environment;
    std::string said;  // after "<program>: "
};

const Session kSessions[] = {
    {"None", {}, "нужен графический сеанс (переменная DISPLAY или WAYLAND_DISPLAY не задана)\n"},
    {"DeadX", {std::string("DISPLAY=") + kDeadDisplay},
     std::string("не удалось подключиться к графическому сеансу (DISPLAY=") + kDeadDisplay + ")\n"},
    {"MissingWayland",
     {"XDG_RUNTIME_DIR=/nonexistent", "WAYLAND_DISPLAY=wayland-65531"},
     "не удалось подключиться к графическому сеансу (WAYLAND_DISPLAY=wayland-65531)\n"},
};

class StartWithoutDisplay : public ::testing::TestWithParam<ProgramWithoutDisplay> {};

TEST_P(StartWithoutDisplay, SaysItNeedsAGraphicalSessionAndEndsWithOne) {
    const ProgramWithoutDisplay& program = GetParam();
    for (const Session& session : kSessions) {
        SCOPED_TRACE(session.row);
        test::ChildProcess process(program.path, {},
                                   test::ChildProcess::Options{session.environment, std::nullopt,
                                                               /*emptyEnvironment=*/true,
                                                               /*errorsToOutput=*/true});
        std::string said;
        while (const auto line = process.readLine(10s)) said += *line + "\n";
        const auto status = process.wait(10s);
        ASSERT_TRUE(status) << "still running";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ", said:\n" << said;
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_EQ(said, std::string(program.name) + ": " + session.said);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, StartWithoutDisplay,
                         ::testing::Values(ProgramWithoutDisplay{"Tool", "kt17-updater", KT17_UPDATER_PROGRAM},
                                           ProgramWithoutDisplay{"Demo", "kt17-demo", KT17_DEMO_PROGRAM}),
                         [](const auto& entry) { return std::string(entry.param.row); });

}  // namespace
}  // namespace kt17::program

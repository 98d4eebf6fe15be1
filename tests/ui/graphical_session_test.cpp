#include <map>
#include <string>

#include <gtest/gtest.h>

#include "ui/qt/graphical_session.h"

namespace kt17 {
namespace {

// Qt is left to open its platform only where one was given; an empty value
// is no more a display than an unset one.
TEST(GraphicalSessionTest, GivenByADisplayOrAPlatformAskedForByName) {
    struct Row {
        std::map<std::string, std::string> environment;
        bool given;
    };
    const Row rows[] = {
        {{}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, false},
        {{{"HOME", "/root"}, {"XDG_SESSION_TYPE", "x11"}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const auto& [name, value] : row.environment) shown += name + "=" + value + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(GraphicalSessionGiven([&](const char* name) -> const char* {
                      const auto found = row.environment.find(name);
                      return found == row.environment.end() ? nullptr : found->second.c_str();
                  }),
                  row.given);
    }
}

}  // namespace
}  // namespace kt17

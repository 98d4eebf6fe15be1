#include <map>
#include <string>

#include <gtest/gtest.h>
#include <QString>

#include "app/graphical_session_linux.h"

#include "app/single_instance_report.h"
#include "app/startup_caption.h"
#include "tests/support/recording_view.h"

namespace kt17 {
namespace {

TEST(StartupCaptionTest, HasTwoSpacesAfterTheWordAndThirtyOneCharacters) {
    const std::string caption = StartupCaption();
    EXPECT_EQ(caption, "Прошивка версии  F1.19 для КТ17");
    EXPECT_EQ(QString::fromStdString(caption).size(), 31);
}

TEST(SecondInstanceReportTest, IsAnErrorBoxCaptionedWithTheInstanceName) {
    test::RecordingBoxes boxes;
    ReportSecondInstance(boxes, "/opt/kt17/kt17-updater");
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Вы пытаетесь запустить программу повторно");
    EXPECT_EQ(boxes.shown[0].caption, "/opt/kt17/kt17-updater");
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
}

// Not the second-copy text: nothing else runs, the lock had nowhere to go.
TEST(SecondInstanceReportTest, NoPlaceForTheLockSaysSoInABoxOfItsOwn) {
    test::RecordingBoxes boxes;
    ReportNoLockPlace(boxes, "/opt/kt17/kt17-updater");
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text,
              "Программа не может запуститься:\n"
              "нет каталога, в котором только вы можете создать файл блокировки\n"
              "(XDG_RUNTIME_DIR, ~/.local/state или ~/.cache)");
    EXPECT_NE(boxes.shown[0].text, kSecondInstanceText);
    EXPECT_EQ(boxes.shown[0].caption, "/opt/kt17/kt17-updater");
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
}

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

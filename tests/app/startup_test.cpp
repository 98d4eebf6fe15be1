/*
 * Pins the exact Russian wording of the startup caption and of the two error boxes that report a
 * refused start. The reports write into a RecordingBoxes passed as their first argument, and each
 * of those tests first asserts that exactly one box was recorded before reading its text, caption
 * and icon.
 */
#include <gtest/gtest.h>
#include <QString>


#include "app/single_instance_report.h"
#include "app/startup_caption.h"
#include "tests/support/recording_view.h"

namespace kt17 {
namespace {

TEST(StartupCaptionTest, HasTwoSpacesAfterTheWordAndThirtyOneCharacters) {
    const std::string caption = StartupCaption();
    EXPECT_EQ(caption, "Прошивка версии  F1.19 для КТ17");
    // Counted in QString because std::string would count two bytes per Cyrillic letter:
    // 8+1+6+2+5+1+3+1+4 = 31.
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
              "(/run/user/<uid>, ~/.local/state или ~/.cache)");
    EXPECT_NE(boxes.shown[0].text, kSecondInstanceText);
    EXPECT_EQ(boxes.shown[0].caption, "/opt/kt17/kt17-updater");
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Error);
}

}  // namespace
}  // namespace kt17

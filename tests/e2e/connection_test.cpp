// The link as the window shows it, through the real controller and timers.

#include <gtest/gtest.h>

#include <QPushButton>

#include "tests/e2e/window_rig.h"

namespace kt17::test {
namespace {

TEST(WindowConnection, NoInstrumentKeepsTheStartupCaptionAndAsksForOne) {
    WindowRig rig;
    rig.plugOther(0x046D, 0xC077);
    ASSERT_TRUE(rig.waitUntil([&] { return rig.label1() == "Подключите устройство "; }));
    EXPECT_EQ(rig.form().windowTitle().toStdString(), "Прошивка версии  F1.19 для КТ17");
    EXPECT_TRUE(rig.logLines().empty());
    EXPECT_FALSE(rig.form().B1().isEnabled());
}

TEST(WindowConnection, InputReportDropsTheInstrumentWithoutALine) {
    WindowRig rig;
    rig.plugInstrument();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    const auto linesBefore = rig.logLines();

    rig.instrument->sendInputReport({0x00, 0x01, 0x02});

    ASSERT_TRUE(rig.waitUntil([&] { return rig.label1() == "Подключите устройство "; }));
    EXPECT_EQ(rig.logLines(), linesBefore);
    EXPECT_FALSE(rig.form().B1().isEnabled());
}

// Closing asks nothing, also during an update: it stops where it stands and
// no further block goes out.
TEST(WindowConnection, ClosingDuringAnUpdateStopsIt) {
    WindowRig rig;
    rig.plugInstrument();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    rig.form().B1().click();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.instrument->blocksWritten() >= 10; }));

    rig.form().close();
    rig.spin(std::chrono::milliseconds(50));
    const int blocks = rig.instrument->blocksWritten();
    rig.spin(std::chrono::milliseconds(100));

    EXPECT_EQ(rig.instrument->blocksWritten(), blocks);
    EXPECT_EQ(rig.updater().link().ActiveDevice, nullptr);
    EXPECT_NE(rig.instrument->cell(254), 1);
}

// The real tool built with the test image must never write it into an
// instrument: the button says why and nothing is sent.
TEST(WindowConnection, TestImageBuildRefusesToUpdateARealInstrument) {
    WindowRig rig(/*updateLocked=*/true);
    rig.plugInstrument();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    rig.instrument->clearReceived();

    rig.form().B1().click();
    rig.spin(std::chrono::milliseconds(50));

    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, kTestImageRefusal);
    for (const auto& frame : rig.instrument->received()) {
        EXPECT_NE(frame[24], 19);  // no options read
        EXPECT_NE(frame[24], 25);  // no erase
        EXPECT_NE(frame[24], 68);  // no block
    }
    EXPECT_EQ(rig.instrument->erases(), 0);
    EXPECT_TRUE(rig.form().Timer1().enabled());
    EXPECT_FALSE(rig.updateRunning());
}

}  // namespace
}  // namespace kt17::test

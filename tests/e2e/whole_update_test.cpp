// A technician's whole session through the real window: the instrument is
// found, its state shown, the update runs on the real timers to the end.

#include <stdexcept>
#include <ostream>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "device/command_set.h"
#include "firmware/firmware_image.h"
#include "tests/e2e/window_rig.h"

namespace kt17::test {
namespace {

constexpr int kBlocks = static_cast<int>(kFirmwareImageSize / 16);

std::vector<std::uint8_t> stateCellWrites(const sim::SimInstrument& instrument) {
    std::vector<std::uint8_t> values;
    for (auto [address, value] : instrument.cellWrites()) {
        if (address == cellFirmwareState) values.push_back(value);
    }
    return values;
}

bool bootAreaUntouched(const sim::SimInstrument& instrument) {
    const auto flash = instrument.flash();
    for (std::size_t a = 0; a < static_cast<std::size_t>(kFirstAddress); ++a) {
        if (flash[a] != sim::SimInstrument::initialFlashByte(a)) return false;
    }
    return true;
}

class WholeUpdate : public ::testing::Test {
protected:
    WindowRig rig;

    void connectAndWaitForButton() {
        rig.plugInstrument();
        ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    }

    void clickAndWaitForEnd() {
        rig.form().B1().click();
        ASSERT_TRUE(rig.waitUntil([&] { return !rig.updateRunning() && rig.form().Timer1().enabled(); }));
    }
};

TEST_F(WholeUpdate, FlashesTheImageAndPollingTakesOver) {
    connectAndWaitForButton();
    EXPECT_EQ(rig.form().windowTitle().toStdString(), "Прошивка версии F1.19 для квирон КТ-17");
    EXPECT_EQ(rig.label1(), "Текущая версия прошивки F1.19");
    EXPECT_EQ(rig.form().E1().text().toStdString(), "21436587A9CBED0F10325476");

    clickAndWaitForEnd();

    EXPECT_TRUE(rig.flashEqualsImage());
    EXPECT_TRUE(bootAreaUntouched(*rig.instrument));
    EXPECT_EQ(rig.instrument->blocksWritten(), kBlocks);
    EXPECT_EQ(stateCellWrites(*rig.instrument), (std::vector<std::uint8_t>{0x88, 0x01}));
    EXPECT_EQ(rig.logLines(), (std::vector<std::string>{"Очистка успешно", "Прошивка успешно"}));
    EXPECT_EQ(rig.form().Pr1().maximum(), static_cast<int>(kFirmwareImageSize));
    EXPECT_EQ(rig.form().Pr1().value(), static_cast<int>(kFirmwareImageSize));
    EXPECT_TRUE(rig.boxes.shown.empty());

    // The next polling tick reads the serial number again and offers the button again.
    ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    EXPECT_EQ(rig.label1(), "Текущая версия прошивки F1.19");
}

// The "Ошибка записи" box runs its own event loop; the update's handlers must
// not be entered again from it, and ticks that fell due are not lost.
TEST_F(WholeUpdate, BoxInsideTheEraseStepHoldsBlockWritingOff) {
    connectAndWaitForButton();
    int blocksDuringBox = -1;
    rig.boxes.onShow = [&] {
        rig.spin(std::chrono::milliseconds(100));
        blocksDuringBox = rig.instrument->blocksWritten();
    };
    rig.instrument->echoWrongData(4);  // the four sends of the 0x88 state-cell write

    clickAndWaitForEnd();

    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "Ошибка записи");
    EXPECT_EQ(blocksDuringBox, 0);
    EXPECT_EQ(rig.instrument->blocksWritten(), kBlocks);
    EXPECT_TRUE(rig.flashEqualsImage());
    EXPECT_EQ(rig.logLines().back(), "Прошивка успешно");
}

TEST_F(WholeUpdate, FailedFinalStateWriteIsNotReportedAsSuccess) {
    connectAndWaitForButton();
    int finishesDuringBox = -1;
    rig.instrument->onBlockWritten([&](int blocks) {
        if (blocks == kBlocks) rig.instrument->echoWrongData(4);  // the final state-cell write
    });
    rig.boxes.onShow = [&] {
        rig.spin(std::chrono::milliseconds(100));
        finishesDuringBox = static_cast<int>(stateCellWrites(*rig.instrument).size());
    };

    clickAndWaitForEnd();

    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    // Four sends of one write: Timer3's tick did not run again inside the box.
    EXPECT_EQ(finishesDuringBox, 1 + 4);
    EXPECT_EQ(stateCellWrites(*rig.instrument).size(), 1u + 4u);
    const auto lines = rig.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Прошивка успешно"), 0);
    EXPECT_TRUE(rig.form().Timer1().enabled());
}

// A tick held off by a box runs later from the event loop; whatever its
// handler raises there ends in the handler, as for a tick of the timer itself.
TEST_F(WholeUpdate, ADeferredTickThatRaisesDoesNotReachTheEventLoop) {
    connectAndWaitForButton();
    rig.instrument->echoWrongData(4);   // the 0x88 write opens "Ошибка записи"
    rig.instrument->answerWrongSum(1);  // the first block opens "Сбой записи 1 "
    rig.boxes.onShow = [&] {
        if (rig.boxes.shown.size() == 1) {
            rig.spin(std::chrono::milliseconds(20));  // Timer2 falls due meanwhile
            return;
        }
        throw std::runtime_error("box failed");
    };

    rig.form().B1().click();
    // The deferred tick is queued now; deliver it before Timer2 can tick itself.
    EXPECT_NO_THROW(QCoreApplication::sendPostedEvents());

    ASSERT_EQ(rig.boxes.shown.size(), 2u);
    EXPECT_EQ(rig.boxes.shown[1].text, "Сбой записи 1 ");
    EXPECT_FALSE(rig.form().Timer2().enabled());
}

// Unplugging at any moment stops the update, returns the progress bar to 0
// and resumes polling; the instrument is marked valid only when every block
// was acknowledged and the finish ran.
struct UnplugMoment {
    const char* name;
    int afterBlock;  // 0: right after the click, before any block
};

void PrintTo(const UnplugMoment& row, std::ostream* out) { *out << row.name; }

class UnplugDuringUpdate : public WholeUpdate, public ::testing::WithParamInterface<UnplugMoment> {};

TEST_P(UnplugDuringUpdate, StopsAndPollingResumesThenASecondUpdateSucceeds) {
    connectAndWaitForButton();
    const int afterBlock = GetParam().afterBlock;
    bool unplugged = false;
    auto unplugSoon = [&] {
        unplugged = true;
        QTimer::singleShot(0, &rig.form(), [&] { rig.unplugInstrument(); });
    };
    rig.instrument->onBlockWritten([&](int blocks) {
        if (blocks == afterBlock && !unplugged) unplugSoon();
    });
    rig.form().B1().click();
    if (afterBlock == 0) rig.unplugInstrument();

    ASSERT_TRUE(rig.waitUntil([&] { return rig.label1() == "Подключите устройство "; }));
    EXPECT_FALSE(rig.updateRunning());
    EXPECT_TRUE(rig.form().Timer1().enabled());
    EXPECT_EQ(rig.form().Pr1().value(), 0);
    EXPECT_FALSE(rig.form().B1().isEnabled());
    EXPECT_EQ(rig.logLines().back(), "Квирон КТ-17 отключен");
    EXPECT_NE(rig.instrument->cell(cellFirmwareState), 1);

    rig.instrument->onBlockWritten({});
    rig.plugInstrument();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    EXPECT_EQ(rig.logLines().back(), "Квирон КТ-17 подключен");
    clickAndWaitForEnd();
    EXPECT_TRUE(rig.flashEqualsImage());
    EXPECT_EQ(rig.instrument->cell(cellFirmwareState), 1);
    EXPECT_EQ(rig.logLines(), (std::vector<std::string>{"Очистка успешно", "Прошивка успешно"}));
}

INSTANTIATE_TEST_SUITE_P(Moments, UnplugDuringUpdate,
                         ::testing::Values(UnplugMoment{"BeforeFirstBlock", 0}, UnplugMoment{"AtBlock1", 1},
                                           UnplugMoment{"MiddleBlock", 3000},
                                           UnplugMoment{"LastBlock", kBlocks}),
                         [](const ::testing::TestParamInfo<UnplugMoment>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17::test

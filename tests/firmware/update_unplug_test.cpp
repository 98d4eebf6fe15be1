// The instrument pulled out at any moment of an update: the update stops,
// polling resumes, and the firmware is never marked valid unless every block
// was acknowledged.

#include <algorithm>
#include <vector>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/firmware/update_rig.h"

namespace kt17::test {
namespace {

// Where the plug is pulled: at a report (the report is lost and every later
// transfer fails), or between two ticks.
struct Moment {
    const char* name;
    std::uint8_t code = 0;          // pull at the n-th report with this code ...
    int occurrence = 1;
    int dataByte = -1;              // ... whose Data[0] is this (-1: any)
    bool beforeFinishing = false;   // or once Timer3 is armed, before its tick
    bool afterClick = false;        // or between the click and the first tick
};

void PrintTo(const Moment& row, std::ostream* out) { *out << row.name; }

class Unplug : public ::testing::TestWithParam<Moment> {};

TEST_P(Unplug, StopsTheUpdateAndResumesPolling) {
    const Moment m = GetParam();
    UpdateRig rig;
    bool pulled = false;
    bool reported = false;
    // The controller reports the removal when the event loop next runs: in a
    // box's own loop, or between two ticks.
    auto reportRemoval = [&] {
        if (pulled && !reported) {
            reported = true;
            rig.pullOut();
        }
    };
    int seen = 0;
    rig.line.beforeSet = [&](const Frame& f) {
        if (pulled) return false;
        if (f[report::Code] != m.code) return true;
        if (m.dataByte >= 0 && f[report::Data] != m.dataByte) return true;
        if (++seen != m.occurrence) return true;
        pulled = true;
        rig.device.unplug();
        return false;
    };
    rig.boxes.onShow = reportRemoval;
    rig.beforeTick = [&] {
        if (m.beforeFinishing && rig.view.timer3.enabled()) pulled = true;
        reportRemoval();
    };

    rig.update.B1Click();
    if (m.afterClick) pulled = true;
    reportRemoval();
    rig.runTimers();
    reportRemoval();
    ASSERT_TRUE(reported);

    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_EQ(rig.view.pr1Position, 0);
    EXPECT_EQ(rig.link.ActiveDevice, nullptr);
    EXPECT_EQ(rig.view.log.back(), "Квирон КТ-17 отключен");
    EXPECT_EQ(std::count(rig.view.log.begin(), rig.view.log.end(), "Обновление прервано: подключен другой прибор"), 0);
    const auto writes = rig.stateCellWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), kFirmwareValid), 0);
    EXPECT_EQ(std::count(rig.view.log.begin(), rig.view.log.end(), "Прошивка успешно"), 0);
    EXPECT_LT(rig.instrument.blocksWritten(), 6656 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    , Unplug,
    ::testing::Values(Moment{"BeforeTheErase", cmdErasePages},
                      Moment{"AtTheUpdateMark", cmdWriteCells, 1, kFirmwareUpdating},
                      Moment{.name = "AfterTheErase", .afterClick = true},
                      Moment{"AtTheFirstBlock", cmdWriteBlock, 1},
                      Moment{"AtAMiddleBlock", cmdWriteBlock, 3328},
                      Moment{"AtTheLastBlock", cmdWriteBlock, 6656},
                      Moment{.name = "BeforeFinishing", .beforeFinishing = true},
                      Moment{"AtTheValidMark", cmdWriteCells, 1, kFirmwareValid}),
    [](const auto& p) { return std::string(p.param.name); });

// The "Ошибка записи" box of a block that never echoes right runs its own
// event loop, and the instrument reported gone in it has ended the update
// there. What is left of that tick must not take it up again: no re-armed
// block writer, no progress shown, no box about the lost block.
struct BoxedBlock {
    const char* name;
    bool sumMatches;
};

void PrintTo(const BoxedBlock& row, std::ostream* out) { *out << row.name; }

class UnplugInsideABlocksBox : public ::testing::TestWithParam<BoxedBlock> {};

TEST_P(UnplugInsideABlocksBox, TheRestOfTheTickLeavesTheUpdateEnded) {
    UpdateRig rig;
    int blocks = 0;
    bool blockAnswer = false;
    rig.line.beforeSet = [&](const Frame& f) {
        blockAnswer = f[report::Code] == cmdWriteBlock;
        if (blockAnswer && ++blocks == 11) rig.instrument.echoWrongData(4);
        return true;
    };
    rig.line.editAnswer = [&](std::span<std::uint8_t> answer) {
        if (blockAnswer && blocks >= 11 && !GetParam().sumMatches) answer[1] ^= 0x01;
    };
    bool pulled = false;
    rig.boxes.onShow = [&] {
        if (pulled) return;
        pulled = true;
        rig.pullOut();
    };
    rig.update.B1Click();
    for (int tick = 0; tick < 11; ++tick) rig.update.Timer2Timer();
    ASSERT_TRUE(pulled);

    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_EQ(rig.view.pr1Position, 0);
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "Ошибка записи");
    EXPECT_EQ(rig.view.log.back(), "Квирон КТ-17 отключен");
}

INSTANTIATE_TEST_SUITE_P(, UnplugInsideABlocksBox,
                         ::testing::Values(BoxedBlock{"RightSum", true}, BoxedBlock{"WrongSum", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kt17::test

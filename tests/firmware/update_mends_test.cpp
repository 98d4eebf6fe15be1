// Where the update must not believe stale bytes, must not follow a different
// instrument, and must not report a success the instrument did not confirm.

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/firmware/update_rig.h"

namespace kt17::test {
namespace {

using ::testing::ElementsAre;

constexpr const char* kInterrupted = "Обновление прервано: подключен другой прибор";

bool contains(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

std::ptrdiff_t count(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
}

TEST(StaleAnswer, AnEraseThatReadNoAnswerFailsEvenIfOldBytesLookErased) {
    UpdateRig rig;
    // The options answer leaves 0xFF 0xFF where the erase answer would be.
    std::uint8_t lastCode = 0;
    rig.line.beforeSet = [&](const Frame& f) {
        lastCode = f[report::Code];
        if (lastCode == cmdErasePages) rig.instrument.failNextGets(3);
        return true;
    };
    rig.line.editAnswer = [&](std::span<std::uint8_t> answer) {
        if (lastCode == cmdReadOptions) answer[1] = answer[2] = 0xFF;
    };
    rig.update.B1Click();
    ASSERT_EQ(rig.buffers.InReport[1], 0xFF);
    ASSERT_EQ(rig.buffers.InReport[2], 0xFF);
    rig.runTimers();

    EXPECT_EQ(rig.view.log, lines({"Сбой чтения", "Ошибка протокола 25", "Сбой очистки"}));
    EXPECT_TRUE(rig.stateCellWrites().empty());
    EXPECT_TRUE(rig.sent(cmdWriteBlock).empty());
    EXPECT_FALSE(rig.view.timer2.enabled());
}

TEST(StaleAnswer, ABlockThatReadNoAnswerStopsEvenIfThePreviousSumMatches) {
    // Blocks 0 and 1 have equal sums (0x60 + 0x20 + 16 x 0x11 against
    // 0x60 + 0x10 + 0x20 + 16 x 0x10), so block 0's answer left in InReport
    // would pass for block 1.
    std::vector<std::uint8_t> image(kFirmwareImageSize, 0xFF);
    std::fill_n(image.begin(), 16, std::uint8_t{0x11});
    std::fill_n(image.begin() + 16, 16, std::uint8_t{0x10});
    UpdateRig rig(image);
    int blocks = 0;
    rig.line.beforeSet = [&](const Frame& f) {
        if (f[report::Code] == cmdWriteBlock && ++blocks == 2) rig.instrument.failNextGets(3);
        return true;
    };
    rig.update.B1Click();
    rig.update.Timer2Timer();
    rig.update.Timer2Timer();
    ASSERT_EQ(rig.buffers.InReport[1] + 256 * rig.buffers.InReport[2], 0x190);

    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "Сбой записи 1 ");
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_EQ(rig.view.pr1Position, 32);
    EXPECT_TRUE(contains(rig.view.log, "Ошибка протокола 68"));
}

TEST(FinalMark, ASuccessIsLoggedOnlyWhenTheValidMarkWasConfirmed) {
    struct Case {
        const char* name;
        std::function<void(sim::SimInstrument&)> fault;
        const char* expectedLine;
    };
    const Case cases[] = {
        {"echo never matches", [](sim::SimInstrument& i) { i.echoWrongData(4); }, "Сбой записи"},
        {"answer never read", [](sim::SimInstrument& i) { i.failNextGets(3); }, "Ошибка протокола 63"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateRig rig;
        bool faulted = false;
        rig.line.beforeSet = [&](const Frame& f) {
            if (!faulted && f[report::Code] == cmdWriteCells && f[report::Data] == kFirmwareValid) {
                c.fault(rig.instrument);
                faulted = true;
            }
            return true;
        };
        rig.update.B1Click();
        rig.runTimers();

        EXPECT_FALSE(contains(rig.view.log, "Прошивка успешно"));
        EXPECT_TRUE(contains(rig.view.log, c.expectedLine));
        EXPECT_TRUE(rig.view.timer1.enabled());
        EXPECT_FALSE(rig.view.timer3.enabled());
        EXPECT_FALSE(rig.view.b1Enabled);
    }
}

// A second instrument on the same machine: the update must never go on in it.
struct TwoInstruments : ::testing::Test {
    UpdateRig rig;
    sim::SimInstrument otherInstrument;
    sim::DirectDevice other{otherInstrument};

    void startWriting(int blocks) {
        rig.update.B1Click();
        for (int i = 0; i < blocks; ++i) rig.update.Timer2Timer();
        ASSERT_TRUE(rig.view.timer2.enabled());
    }
    // The second instrument arrives: its scan ends with the device change
    // that enumerates both.
    void plugInOther() {
        rig.controller.devices.push_back(&other);
        rig.discovery.HIDArrival(other);
        rig.discovery.HIDDeviceChange();
    }
    void expectEndedAsRemoved() {
        EXPECT_TRUE(rig.view.timer1.enabled());
        EXPECT_FALSE(rig.view.timer2.enabled());
        EXPECT_FALSE(rig.view.timer3.enabled());
        EXPECT_EQ(rig.view.pr1Position, 0);
        EXPECT_TRUE(otherInstrument.received().empty());
        EXPECT_NE(rig.instrument.cell(cellFirmwareState), kFirmwareValid);
    }
};

TEST_F(TwoInstruments, AScanThatLeavesTheOtherActiveEndsTheUpdate) {
    startWriting(50);
    rig.controller.devices.push_back(&other);
    rig.discovery.HIDArrival(other);
    EXPECT_TRUE(rig.view.timer2.enabled());  // the arrival alone changes nothing
    rig.discovery.HIDDeviceChange();
    ASSERT_EQ(rig.link.ActiveDevice, &other);
    expectEndedAsRemoved();
    rig.runTimers();
    EXPECT_EQ(rig.sent(cmdWriteBlock).size(), 50u);
}

// Where the second instrument comes: after this many blocks, between two
// ticks or in the box of the next block's exchange, whose own loop runs the
// scan.
struct Arrival {
    const char* name;
    int blocks;
    bool inTheNextBlocksBox = false;
};

void PrintTo(const Arrival& row, std::ostream* out) { *out << row.name; }

class SecondInstrument : public TwoInstruments, public ::testing::WithParamInterface<Arrival> {};

// The update stops as before (the bar at 0, polling back, the window on the
// second instrument, nothing sent to it, the first left marked as updating
// even with every block written), and the log says why, once; not as an
// unplug, which did not happen.
TEST_P(SecondInstrument, EndsTheUpdateAndTheLogSaysSo) {
    const Arrival& row = GetParam();
    startWriting(row.blocks);
    if (row.inTheNextBlocksBox) {
        rig.instrument.echoWrongData(4);
        rig.boxes.onShow = [&] {
            rig.boxes.onShow = nullptr;
            plugInOther();
        };
        rig.update.Timer2Timer();
        ASSERT_EQ(rig.boxes.shown.size(), 1u);
    } else {
        plugInOther();
    }
    rig.runTimers();

    EXPECT_EQ(rig.link.ActiveDevice, &other);
    expectEndedAsRemoved();
    EXPECT_EQ(rig.instrument.cell(cellFirmwareState), kFirmwareUpdating);
    std::set<std::array<std::uint8_t, 3>> blocksSent;
    for (const Frame& f : rig.sent(cmdWriteBlock)) {
        blocksSent.insert({f[report::Arg1], f[report::Arg2], f[report::Arg3]});
    }
    EXPECT_EQ(blocksSent.size(), static_cast<std::size_t>(row.blocks + (row.inTheNextBlocksBox ? 1 : 0)));
    if (row.blocks == 6656) {
        EXPECT_TRUE(std::ranges::equal(FirmwareImage(), rig.applicationFlash()));
    }
    EXPECT_EQ(count(rig.view.log, kInterrupted), 1) << ::testing::PrintToString(rig.view.log);
    EXPECT_FALSE(contains(rig.view.log, "Квирон КТ-17 отключен"));
    EXPECT_FALSE(contains(rig.view.log, "Прошивка успешно"));
}

INSTANTIATE_TEST_SUITE_P(, SecondInstrument,
                         ::testing::Values(Arrival{"AfterTheFirstBlock", 1}, Arrival{"AfterBlock3000", 3000},
                                           Arrival{"AfterTheLastBlock", 6656},
                                           Arrival{"InTheBoxOfBlock3001", 3000, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The update's own instrument pulled out while another stays plugged in:
// the removal ends the update and says so, as any removal; the other
// instrument, found by the same scan, changes nothing of that.
TEST_F(TwoInstruments, TheOwnInstrumentPulledBesideAnotherIsOnlyAnUnplug) {
    // The other one first in the list: the last one found is the active one.
    rig.controller.devices.insert(rig.controller.devices.begin(), &other);
    rig.discovery.HIDArrival(other);
    rig.discovery.HIDDeviceChange();
    ASSERT_EQ(rig.link.ActiveDevice, &rig.device);
    rig.link.LinkPolled = true;
    startWriting(3000);
    rig.pullOut();
    rig.runTimers();

    EXPECT_EQ(rig.link.ActiveDevice, &other);
    EXPECT_EQ(rig.view.log.back(), "Квирон КТ-17 отключен");
    EXPECT_FALSE(contains(rig.view.log, kInterrupted));
    expectEndedAsRemoved();
}

TEST_F(TwoInstruments, TheTicksThemselvesSendNothingToAnotherDevice) {
    // Without the hook from discovery, as if the composition missed an event.
    rig.discovery.afterEvent = nullptr;
    startWriting(50);
    rig.link.ActiveDevice = &other;
    rig.update.Timer2Timer();
    expectEndedAsRemoved();
    EXPECT_EQ(count(rig.view.log, kInterrupted), 1);

    UpdateRig finishing;
    finishing.discovery.afterEvent = nullptr;
    finishing.update.B1Click();
    while (finishing.view.timer2.enabled()) finishing.update.Timer2Timer();
    ASSERT_TRUE(finishing.view.timer3.enabled());
    finishing.link.ActiveDevice = &other;
    finishing.update.Timer3Timer();
    EXPECT_TRUE(otherInstrument.received().empty());
    EXPECT_THAT(finishing.stateCellWrites(), ElementsAre(0x88));
    EXPECT_FALSE(contains(finishing.view.log, "Прошивка успешно"));
    EXPECT_EQ(count(finishing.view.log, kInterrupted), 1);
    EXPECT_TRUE(finishing.view.timer1.enabled());
    EXPECT_FALSE(finishing.view.timer3.enabled());
    EXPECT_EQ(finishing.view.pr1Position, 0);
}

TEST(OwnDevice, AnInputReportThatDropsTheDeviceEndsTheUpdate) {
    UpdateRig rig;
    rig.update.B1Click();
    for (int i = 0; i < 10; ++i) rig.update.Timer2Timer();
    rig.discovery.HIDDeviceData(rig.device);
    EXPECT_FALSE(contains(rig.view.log, kInterrupted));  // no other instrument came
    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_EQ(rig.view.pr1Position, 0);
    EXPECT_EQ(rig.instrument.cell(cellFirmwareState), kFirmwareUpdating);
}

TEST(OwnDevice, AScanThatDropsAndRefindsTheSameDeviceKeepsTheUpdate) {
    UpdateRig rig;
    int ticks = 0;
    rig.beforeTick = [&] {
        if (++ticks % 1000 == 0) rig.rescan();
    };
    rig.update.B1Click();
    rig.runTimers();
    EXPECT_TRUE(std::ranges::equal(FirmwareImage(), rig.applicationFlash()));
    EXPECT_EQ(rig.view.log, lines({"Очистка успешно", "Прошивка успешно"}));
}

}  // namespace
}  // namespace kt17::test

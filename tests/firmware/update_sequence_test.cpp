// The update against the simulated instrument: a whole faultless run, and the
// answers and situations that change its course.

#include <algorithm>
#include <vector>
#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/firmware/update_rig.h"

namespace kt17::test {
namespace {

using ::testing::ElementsAre;

constexpr int kImageSize = static_cast<int>(kFirmwareImageSize);
constexpr const char* kEraseOk = "Очистка успешно";
constexpr const char* kFlashed = "Прошивка успешно";

// Compares as many bytes as the span holds, starting at the frame's data field; the span must not
// be longer than what is left of the frame from there.
bool dataIs(const Frame& frame, std::span<const std::uint8_t> bytes) {
    return std::equal(bytes.begin(), bytes.end(), frame.begin() + report::Data);
}

TEST(WholeUpdate, WritesTheImageBlockByBlockAndMarksItValid) {
    UpdateRig rig;
    const auto image = FirmwareImage();
    rig.update.B1Click();
    EXPECT_EQ(rig.view.label1, "Обновление прошивки");
    EXPECT_FALSE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.b1Enabled);
    rig.runTimers();

    EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.applicationFlash().begin()));
    EXPECT_TRUE(rig.flashHoldsBootUnchanged());
    // The order matters: 0x88 stands in the cell while blocks are going out, and 1 replaces it
    // only at the finish.
    EXPECT_THAT(rig.stateCellWrites(), ElementsAre(0x88, 1));
    EXPECT_EQ(rig.instrument.cell(cellFirmwareState), 1);
    EXPECT_EQ(rig.view.log, lines({kEraseOk, kFlashed}));

    const auto blocks = rig.sent(cmdWriteBlock);
    // The window runs from 0x6000 to 0x20000, which is 0x1A000 or 106496 bytes, and 106496 / 16 =
    // 6656.
    ASSERT_EQ(blocks.size(), 6656u);
    // Bytes 1 to 3 carry the address high byte first, so 00 60 00 is 0x6000, the start of the
    // window.
    EXPECT_THAT(std::vector<std::uint8_t>(blocks.front().begin() + 1, blocks.front().begin() + 5),
                ElementsAre(0x00, 0x60, 0x00, 0x20));
    EXPECT_TRUE(dataIs(blocks.front(), image.first(16)));
    // The last address is 16 below the window's end: 0x20000 - 0x10 = 0x1FFF0.
    EXPECT_THAT(std::vector<std::uint8_t>(blocks.back().begin() + 1, blocks.back().begin() + 5),
                ElementsAre(0x01, 0xFF, 0xF0, 0x20));
    EXPECT_TRUE(dataIs(blocks.back(), image.last(16)));
    for (const Frame& block : blocks) {
        ASSERT_EQ(block[report::BlockTag], 0x22);
        ASSERT_EQ(block[22], 0);
        ASSERT_EQ(block[23], 0);
    }
    // One tick per block, one that only hands over to Timer3, one finishing tick.
    EXPECT_EQ(rig.ticks2, 6657);
    EXPECT_EQ(rig.ticks3, 1);
    EXPECT_EQ(rig.update.NextAddress(), kEndAddress);

    EXPECT_EQ(rig.view.pr1Maximum, kImageSize);
    EXPECT_EQ(rig.view.pr1Position, kImageSize);
    // The finish turns Timer1 back on but leaves the button disabled; enabling it is left to a
    // polling tick.
    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.b1Enabled);
    EXPECT_FALSE(rig.link.SerialRead);
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(WholeUpdate, ASecondUpdateStartsAgainAtTheFirstBlockWithAFullErase) {
    UpdateRig rig;
    rig.update.B1Click();
    rig.runTimers();
    // A stray line stands in the log so that the next check can tell a cleared log from one merely
    // added to.
    rig.view.appendLog("line from the polling tick");

    // The handler is called directly, so the button still being disabled does not hold the second
    // update back.
    rig.update.B1Click();
    EXPECT_EQ(rig.view.log, lines({kEraseOk}));
    EXPECT_EQ(rig.update.NextAddress(), kFirstAddress);
    EXPECT_EQ(rig.instrument.erases(), 2);
    EXPECT_EQ(rig.view.pr1Position, kImageSize);  // the click leaves the bar alone
    rig.update.Timer2Timer();
    // The first tick starts the bar afresh: 16, not the old 106496 plus 16.
    EXPECT_EQ(rig.view.pr1Position, 16);
    // 0x60 is the middle byte of 0x006000, so the last block sent is the first block of the
    // window.
    EXPECT_EQ(rig.sent(cmdWriteBlock).back()[report::Arg2], 0x60);
    rig.runTimers();

    EXPECT_TRUE(std::ranges::equal(FirmwareImage(), rig.applicationFlash()));
    EXPECT_THAT(rig.stateCellWrites(), ElementsAre(0x88, 1, 0x88, 1));
    EXPECT_EQ(rig.view.log, lines({kEraseOk, kFlashed}));
}

// An image of all 0xFF: the first block's sum is 0x00 + 0x60 + 0x00 + 0x20 +
// 16 x 0xFF = 0x1070, which the instrument answers low byte first.
struct SumCase {
    const char* name;
    // Exchanges the two sum bytes: 70 10 becomes 10 70, which read low byte first is 0x7010
    // instead of 0x1070.
    bool swapAnswer;
    bool passes;
};

void PrintTo(const SumCase& row, std::ostream* out) { *out << row.name; }

class BlockSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(BlockSum, OnlyTheLowByteFirstAnswerPasses) {
    // The rig is given a span over this vector, so the vector is declared first and outlives the
    // rig.
    const std::vector<std::uint8_t> erased(kFirmwareImageSize, 0xFF);
    UpdateRig rig(erased);
    bool blockAnswer = false;
    // The answer hook sees only the answer, so the code of the report sent before it is remembered
    // here to pick out block answers.
    rig.line.beforeSet = [&](const Frame& f) {
        blockAnswer = f[report::Code] == cmdWriteBlock;
        return true;
    };
    rig.line.editAnswer = [&](std::span<std::uint8_t> answer) {
        if (!blockAnswer) return;
        EXPECT_EQ(answer[1], 0x70);
        EXPECT_EQ(answer[2], 0x10);
        if (GetParam().swapAnswer) std::swap(answer[1], answer[2]);
    };
    rig.update.B1Click();
    rig.update.Timer2Timer();

    EXPECT_EQ(rig.view.pr1Maximum, kImageSize);
    EXPECT_EQ(rig.view.pr1Position, 16);  // a failed block counts as sent
    EXPECT_EQ(rig.view.timer2.enabled(), GetParam().passes);
    if (GetParam().passes) {
        EXPECT_TRUE(rig.boxes.shown.empty());
        return;
    }
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "Сбой записи 1 ");
    EXPECT_EQ(rig.boxes.shown[0].caption, "");
    EXPECT_EQ(rig.boxes.shown[0].icon, BoxIcon::None);
    // Halted: nothing runs until the instrument goes.
    EXPECT_FALSE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_FALSE(rig.view.b1Enabled);
    EXPECT_EQ(rig.view.label1, "Обновление прошивки");
    EXPECT_EQ(rig.view.log, lines({kEraseOk}));
    // The finish did not run, so the cell keeps 0x88 and does not claim a valid image.
    EXPECT_THAT(rig.stateCellWrites(), ElementsAre(0x88));
}

INSTANTIATE_TEST_SUITE_P(, BlockSum,
                         ::testing::Values(SumCase{"LowByteFirst", false, true},
                                           SumCase{"HighByteFirst", true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

struct EraseCase {
    const char* name;
    // The two answer bytes the instrument gives to the erase; the cases cover a wrong second byte,
    // a wrong first byte and both wrong.
    std::uint8_t first;
    std::uint8_t second;
};

void PrintTo(const EraseCase& row, std::ostream* out) { *out << row.name; }

class EraseAnswer : public ::testing::TestWithParam<EraseCase> {};

// A failed erase ends the update there: blocks over flash that was not erased
// would be corrupt, and the finish would mark them valid.
TEST_P(EraseAnswer, AnythingButTwoFFsEndsTheUpdateBeforeAnyBlock) {
    UpdateRig rig;
    rig.instrument.failEraseWith(GetParam().first, GetParam().second);
    // Kept to show that a failed erase leaves the label as it was, whereas a successful one
    // changes it to the update text.
    const std::string label = rig.view.label1;
    rig.update.B1Click();
    rig.runTimers();

    EXPECT_EQ(rig.view.log, lines({"Сбой очистки"}));
    EXPECT_TRUE(rig.stateCellWrites().empty());
    EXPECT_EQ(rig.view.label1, label);
    EXPECT_TRUE(rig.sent(cmdWriteBlock).empty());
    EXPECT_FALSE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    // No state write went out, so this 1 is the value the cell had before the click, although no
    // update completed.
    EXPECT_EQ(rig.instrument.cell(cellFirmwareState), 1);
}

INSTANTIATE_TEST_SUITE_P(, EraseAnswer,
                         ::testing::Values(EraseCase{"FF_FE", 0xFF, 0xFE},
                                           EraseCase{"FE_FF", 0xFE, 0xFF},
                                           EraseCase{"Zeros", 0x00, 0x00}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WriteBits, WithoutWriteBitsTheEraseStillRunsButNoBlockIsWritten) {
    UpdateRig rig;
    rig.instrument.optionByte = 0x00;
    rig.update.B1Click();
    rig.runTimers();

    // The order of the lines shows that the missing write bits are logged ahead of the erase
    // result, and that they do not prevent the erase.
    EXPECT_EQ(rig.view.log, lines({"Биты записи не установлены", kEraseOk}));
    EXPECT_EQ(rig.instrument.erases(), 1);
    EXPECT_THAT(rig.stateCellWrites(), ElementsAre(0x88));
    EXPECT_EQ(rig.view.label1, "Обновление прошивки");
    EXPECT_TRUE(rig.sent(cmdWriteBlock).empty());
    // Halted until the instrument goes.
    EXPECT_FALSE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    // Pulling the instrument out is what ends the halt: the removal turns Timer1, and with it
    // polling, back on.
    rig.pullOut();
    EXPECT_TRUE(rig.view.timer1.enabled());
}

TEST(EraseFrame, TheEraseFrameNamesPages12To63) {
    UpdateRig rig;
    rig.update.B1Click();
    // No timer has been ticked, so the erase must come from the click itself.
    const auto erases = rig.sent(cmdErasePages);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases[0][report::Arg1], 12);
    // The second argument is a count, not the last page: 12 + 52 - 1 = 63. The 106496 byte window
    // over 52 pages gives 2048 bytes a page, and 12 x 2048 = 0x6000, where the window starts.
    EXPECT_EQ(erases[0][report::Arg2], 52);
}

// A block whose exchange logs a failure but reads the block's own answer with
// the right sum goes on: the sum decides.
struct TroubledBlock {
    const char* name;
    std::function<void(sim::SimInstrument&)> trouble;
    // The line expected right after the erase result, at index 1 of the log.
    const char* firstLine;
};

void PrintTo(const TroubledBlock& row, std::ostream* out) { *out << row.name; }

class BlockTrouble : public ::testing::TestWithParam<TroubledBlock> {};

TEST_P(BlockTrouble, TheRightSumKeepsTheUpdateGoing) {
    UpdateRig rig;
    rig.instrument.onBlockWritten([&](int count) {
        // Started in the middle of the run, so that clean blocks come before the trouble and more
        // must follow it for the update to finish.
        if (count == 100) GetParam().trouble(rig.instrument);
    });
    rig.boxes.onShow = [] {};
    rig.update.B1Click();
    rig.runTimers();

    EXPECT_TRUE(std::ranges::equal(FirmwareImage(), rig.applicationFlash()));
    // The erase result, the trouble's line and the success make at least three; stopping here also
    // protects the index below.
    ASSERT_GE(rig.view.log.size(), 3u);
    EXPECT_EQ(rig.view.log[1], GetParam().firstLine);
    EXPECT_EQ(rig.view.log.back(), kFlashed);
    EXPECT_EQ(rig.instrument.cell(cellFirmwareState), 1);
    // The exchange may show boxes of its own, but the one for a wrong block sum must not appear,
    // since the sum was right.
    for (const auto& box : rig.boxes.shown) EXPECT_NE(box.text, "Сбой записи 1 ");
}

INSTANTIATE_TEST_SUITE_P(
    , BlockTrouble,
    ::testing::Values(
        // Two lost reads, then the answer: the exchange succeeds after "Сбой чтения".
        TroubledBlock{"LostReads", [](sim::SimInstrument& i) { i.failNextGets(2); }, "Сбой чтения"},
        // The echo never matches: the exchange fails with the box, but the
        // answer read carries the block's sum.
        TroubledBlock{"EchoNeverMatches", [](sim::SimInstrument& i) { i.echoWrongData(4); }, "Сбой записи"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Click, WithNoActiveDeviceOnlyClearsTheLog) {
    UpdateRig rig;
    rig.link.ActiveDevice = nullptr;
    // Something for the click to clear; without it an empty log would prove nothing.
    rig.view.appendLog("Квирон КТ-17 отключен");
    rig.update.B1Click();

    EXPECT_TRUE(rig.view.log.empty());
    // The constructor emptied the received list, so this shows that the click sent no report at
    // all.
    EXPECT_TRUE(rig.instrument.received().empty());
    EXPECT_TRUE(rig.view.timer1.enabled());
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_TRUE(rig.view.b1Enabled);
    EXPECT_EQ(rig.view.label1, "Квирон КТ");
}

TEST(Image, ASpanThatDoesNotFillTheWindowIsRefused) {
    // Short by exactly one block, so the length is still a multiple of 16 and only a check against
    // the full window size can refuse it.
    std::vector<std::uint8_t> shortImage(kFirmwareImageSize - 16, 0xFF);
    // The exception comes out of the rig's constructor, which hands the span on to its update
    // member.
    EXPECT_THROW(UpdateRig rig(shortImage), std::invalid_argument);
}

}  // namespace
}  // namespace kt17::test

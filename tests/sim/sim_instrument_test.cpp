// The simulated instrument on its own: what its flash, cells and answers do
// with the frames it is sent, and what its test face changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/direct_device.h"
#include "sim/sim_instrument.h"

namespace kt17::sim {
namespace {

using Frame = SimInstrument::Frame;

// Command codes, which travel in the last byte of a frame, byte 24.
constexpr std::uint8_t kReadSerial = 9;
constexpr std::uint8_t kReadOptions = 19;
constexpr std::uint8_t kWriteNumber = 20;
constexpr std::uint8_t kErasePages = 25;
constexpr std::uint8_t kReadBattery = 45;
constexpr std::uint8_t kWriteCells = 63;
constexpr std::uint8_t kWriteBlock = 68;
constexpr std::uint8_t kReadCells = 71;
constexpr std::uint8_t kReadVersion = 75;

// GoogleTest builds a new fixture for each test, so flash, counters and scripted faults start
// afresh every time.
class Instrument : public ::testing::Test {
protected:
    // Sends one command and returns the answer frame the next get delivers.
    Frame command(std::uint8_t code, std::array<std::uint8_t, 4> args = {},
                  std::array<std::uint8_t, 16> data = {}) {
        // Byte 0 stays zero, the arguments fill bytes 1 to 4, the data bytes 5 to 20, and the code
        // goes in byte 24.
        Frame out{};
        std::copy(args.begin(), args.end(), out.begin() + 1);
        std::copy(data.begin(), data.end(), out.begin() + 5);
        out[24] = code;
        EXPECT_TRUE(sim.onSetFeature(out));
        return answer();
    }
    // Expects a full report of 25 bytes, so a test that shortens the reports has to call
    // onGetFeature itself.
    Frame answer() {
        Frame in{};
        EXPECT_EQ(sim.onGetFeature(in), 25);
        return in;
    }
    // The address goes out high byte first, followed by 0x20: block 0x1FFF0 sends 0x01, 0xFF,
    // 0xF0, 0x20.
    Frame block(std::size_t address, std::array<std::uint8_t, 16> data) {
        return command(kWriteBlock,
                       {static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
                        static_cast<std::uint8_t>(address), 0x20},
                       data);
    }
    // Bytes 0x70 and 0x10 give 0x1070.
    static std::uint16_t sumLowFirst(const Frame& in) { return static_cast<std::uint16_t>(in[1] + 256 * in[2]); }
    // A copy, so that it keeps the old contents while the simulated flash changes.
    std::vector<std::uint8_t> flashCopy() const { return {sim.flash().begin(), sim.flash().end()}; }

    SimInstrument sim;
};

std::array<std::uint8_t, 16> filled(std::uint8_t value) {
    std::array<std::uint8_t, 16> data{};
    data.fill(value);
    return data;
}

TEST_F(Instrument, StartsWithAnOldFirmwareThatIsNotErased) {
    ASSERT_EQ(sim.flash().size(), 0x20000u);
    for (std::size_t a = 0; a < sim.flash().size(); ++a)
        ASSERT_EQ(sim.flash()[a], SimInstrument::initialFlashByte(a)) << a;
    // With no 0xFF in the area from 0x6000 on, an erase changes every byte there and cannot pass
    // unnoticed.
    EXPECT_EQ(std::count(sim.flash().begin() + 0x6000, sim.flash().end(), 0xFF), 0);
    EXPECT_EQ(sim.cell(254), 1);
}

TEST_F(Instrument, EraseOfTheApplicationPagesSetsThemAndNothingElse) {
    const auto before = flashCopy();
    // Arguments are the first page and the number of pages. Pages hold 2048 bytes, so page 12
    // starts at 0x6000 and 52 pages reach the end of the flash at 0x20000.
    const Frame in = command(kErasePages, {12, 52});
    EXPECT_EQ(in[1], 0xFF);
    EXPECT_EQ(in[2], 0xFF);
    EXPECT_EQ(sim.erases(), 1);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x6000, sim.flash().begin()));
    EXPECT_TRUE(std::all_of(sim.flash().begin() + 0x6000, sim.flash().end(), [](auto b) { return b == 0xFF; }));
}

TEST_F(Instrument, EraseOfAPartialRunTouchesOnlyThosePages) {
    const auto before = flashCopy();
    command(kErasePages, {20, 2});
    for (std::size_t a = 0; a < before.size(); ++a) {
        // Pages 20 and 21 are the addresses 0xA000 to 0xAFFF.
        const bool erased = a >= 20 * 2048 && a < 22 * 2048;
        ASSERT_EQ(sim.flash()[a], erased ? 0xFF : before[a]) << a;
    }
}

TEST_F(Instrument, EraseThatCannotBeDoneChangesNothingAndAnswersFailure) {
    const auto before = flashCopy();
    struct Refused { std::uint8_t first, count; };
    // The flash has 64 pages. The first two runs begin below page 12, the last two end at page 65,
    // one too far. A run that is partly allowed must be refused whole.
    for (const Refused r : {Refused{11, 53}, Refused{0, 1}, Refused{12, 53}, Refused{63, 2}}) {
        const Frame in = command(kErasePages, {r.first, r.count});
        EXPECT_FALSE(in[1] == 0xFF && in[2] == 0xFF) << int(r.first) << "+" << int(r.count);
    }
    sim.failErase(true);
    EXPECT_FALSE(command(kErasePages, {12, 52})[1] == 0xFF);
    // Only the second byte differs from success here, so whoever reads the answer has to check
    // both.
    sim.failEraseWith(0xFF, 0xFE);
    const Frame in = command(kErasePages, {12, 52});
    EXPECT_EQ(in[1], 0xFF);
    EXPECT_EQ(in[2], 0xFE);
    // Refused and failed erases are not counted.
    EXPECT_EQ(sim.erases(), 0);
    EXPECT_EQ(flashCopy(), before);
}

TEST_F(Instrument, ProgrammingOnlyClearsBits) {
    // Without an erase the old firmware shows through: its top bit is never set.
    block(0x1F000, filled(0x80));
    // Programming combines old and new bytes with AND: 0x80 and a byte below 0x80 leave 0x00.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(sim.flash()[0x1F000 + i], 0x00);

    command(kErasePages, {12, 52});
    block(0x8000, filled(0xF0));
    block(0x8000, filled(0x3C));
    // 0xF0 AND 0x3C is 0x30: the second write cannot bring back bits the first one cleared.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(sim.flash()[0x8000 + i], 0x30);
    EXPECT_EQ(sim.flash()[0x8010], 0xFF);
    // Every accepted block counts, also one that writes the same address again, and the erase does
    // not reset the count.
    EXPECT_EQ(sim.blocksWritten(), 3);
}

TEST_F(Instrument, BlockSumIsAnsweredLowByteFirstWithTheEcho) {
    const Frame in = block(0x6000, filled(0xFF));
    // The sum covers the four arguments and the data: 0x60 + 0x20 + 16 * 0xFF = 0x1070, answered
    // as 0x70, 0x10.
    EXPECT_EQ(in[1], 0x70);
    EXPECT_EQ(in[2], 0x10);
    EXPECT_TRUE(std::all_of(in.begin() + 5, in.begin() + 21, [](auto b) { return b == 0xFF; }));

    std::array<std::uint8_t, 16> data{};
    // Sixteen different values from 0 to 255, so an echo in the wrong order would show. Together
    // they make 17 * 120 = 2040.
    for (std::size_t i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>(i * 17);
    // The last block of the flash, ending at 0x1FFFF.
    const Frame last = block(0x1FFF0, data);
    EXPECT_EQ(sumLowFirst(last), 0x01 + 0xFF + 0xF0 + 0x20 + 17 * 120);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), last.begin() + 5));
}

TEST_F(Instrument, BlocksOutsideTheApplicationAreaAreRefusedWithAWrongSum) {
    const auto before = flashCopy();
    // 0x5FF0 is the last block below the area, 0x5FFF starts one byte before it and reaches into
    // it, and 0x1FFF8 would run eight bytes past the end of the flash.
    for (const std::size_t address : {std::size_t{0x0000}, std::size_t{0x5FF0}, std::size_t{0x5FFF},
                                      std::size_t{0x1FFF8}, std::size_t{0xFFFFF0}}) {
        const Frame in = block(address, filled(0x00));
        // The data is all zeros, so the right sum is that of the arguments alone: for 0x5FF0 it is
        // 0x5F + 0xF0 + 0x20 = 0x16F.
        const auto sum = ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) + (address & 0xFF) + 0x20;
        EXPECT_NE(sumLowFirst(in), sum) << address;
    }
    EXPECT_EQ(flashCopy(), before);
    EXPECT_EQ(sim.blocksWritten(), 0);
}

TEST_F(Instrument, DamagedBlocksAreNotProgrammed) {
    sim.answerWrongSum(1);
    const auto before = flashCopy();
    // The right sum would be 0x60 + 0x20 = 0x80. Only one wrong answer was asked for, so the same
    // block sent again is accepted and programmed.
    EXPECT_NE(sumLowFirst(block(0x6000, filled(0x00))), 0x80);
    EXPECT_EQ(flashCopy(), before);
    EXPECT_EQ(sumLowFirst(block(0x6000, filled(0x00))), 0x80);
    EXPECT_EQ(sim.flash()[0x6000], 0x00);
}

TEST_F(Instrument, BlockHookSeesTheCountOfAcceptedBlocks) {
    std::vector<int> seen;
    sim.onBlockWritten([&](int n) { seen.push_back(n); });
    block(0x6000, filled(0));
    // Refused, so the hook is not called and the next block is number 2, not 3.
    block(0x0000, filled(0));
    block(0x6010, filled(0));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(Instrument, AnswersTheReadCommands) {
    sim.batteryRaw = 0x0D4E;
    sim.optionByte = 0xA5;
    const Frame serial = command(kReadSerial);
    EXPECT_TRUE(std::equal(sim.serial.begin(), sim.serial.end(), serial.begin() + 1));
    EXPECT_EQ(command(kReadOptions)[4], 0xA5);
    const Frame battery = command(kReadBattery);
    // The battery value comes high byte first, the other way round from the block sum.
    EXPECT_EQ(battery[1], 0x0D);
    EXPECT_EQ(battery[2], 0x4E);
    const Frame version = command(kReadVersion, {0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(std::equal(sim.version.begin(), sim.version.end(), version.begin() + 1));
    command(kWriteNumber, {0x82});
    EXPECT_EQ(sim.lastNumber(), 0x82);
    for (const Frame& in : {serial, battery, version}) EXPECT_EQ(in[24], 0);
}

TEST_F(Instrument, CellsAreReadAndWrittenInAddressOrder) {
    // After the 10 come the address, high byte first, and the count: two cells from 0x00FC. Their
    // values start at byte 1 of the answer, and byte 3 stays zero because only two were asked for.
    const Frame calibration = command(kReadCells, {10, 0x00, 0xFC, 2});
    EXPECT_EQ(calibration[1], 0x33);
    EXPECT_EQ(calibration[2], 0x11);
    EXPECT_EQ(calibration[3], 0);

    std::array<std::uint8_t, 16> data{};
    data[0] = 0x88;
    data[1] = 0x99;
    data[2] = 0xAA;
    // The count of 2 decides what is stored: 0xAA is echoed with the rest of the data but does not
    // reach cell 0x0125.
    const Frame written = command(kWriteCells, {10, 0x01, 0x23, 2}, data);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), written.begin() + 5));
    EXPECT_EQ(sim.cell(0x0123), 0x88);
    EXPECT_EQ(sim.cell(0x0124), 0x99);
    EXPECT_EQ(sim.cell(0x0125), 0xFF);  // never written
    EXPECT_EQ(sim.cellWrites(), (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{0x0123, 0x88}, {0x0124, 0x99}}));

    const Frame many = command(kReadCells, {10, 0x01, 0x23, 200});
    EXPECT_EQ(many[1], 0x88);
    EXPECT_EQ(many[24], 0);  // the count never reaches the status byte
}

TEST_F(Instrument, UnknownCodesAnswerZeros) {
    sim.setFinish(SimInstrument::Finish::EchoCode);
    // Leaves an answer with a non-zero status behind, so the all-zero frame below shows that
    // nothing of it remains and that an unknown code is not echoed.
    command(kReadSerial);
    EXPECT_EQ(command(77, {1, 2, 3, 4}, filled(9)), Frame{});
}

TEST_F(Instrument, StatusFollowsTheFinishingRuleAndTheScripts) {
    sim.setFinish(SimInstrument::Finish::One);
    EXPECT_EQ(command(kReadBattery)[24], 1);
    sim.setFinish(SimInstrument::Finish::EchoCode);
    EXPECT_EQ(command(kReadBattery)[24], kReadBattery);

    // The scripted status comes out before the two busy ones although it was set later. After them
    // the last command's own status returns, as each get reads the same answer again.
    sim.answerBusy(2, 7);
    sim.scriptStatuses({0x40});
    std::vector<std::uint8_t> statuses;
    for (int i = 0; i < 4; ++i) statuses.push_back(answer()[24]);
    EXPECT_EQ(statuses, (std::vector<std::uint8_t>{0x40, 7, 7, kReadBattery}));
}

TEST_F(Instrument, WrongEchoAltersTheNextVerifiedAnswersOnly) {
    sim.echoWrongData(1);
    // The serial starts at byte 1, so byte 5 holds serial[4]. This read does not use up the one
    // wrong echo, which waits for the cell write.
    EXPECT_EQ(command(kReadSerial)[5], sim.serial[4]);  // not a verified command
    EXPECT_NE(command(kWriteCells, {10, 0, 0xFE, 1}, filled(1))[5], 1);
    EXPECT_EQ(sim.cell(0xFE), 1);  // the cell was written all the same
    EXPECT_EQ(command(kWriteCells, {10, 0, 0xFE, 1}, filled(1))[5], 1);
}

TEST_F(Instrument, FailedTransfersAreNotReceived) {
    sim.failNextSets(1);
    sim.failNextGets(1);
    Frame out{};
    out[24] = kReadBattery;
    // A failed set leaves no trace in received(), so the later list holds just the one frame that
    // got through.
    EXPECT_FALSE(sim.onSetFeature(out));
    EXPECT_TRUE(sim.received().empty());
    Frame in{};
    EXPECT_EQ(sim.onGetFeature(in), -1);
    EXPECT_TRUE(sim.onSetFeature(out));
    EXPECT_EQ(sim.received().size(), 1u);
    EXPECT_EQ(sim.received()[0], out);
}

TEST_F(Instrument, ShortReportsAreReceivedPaddedAndAnsweredShort) {
    sim.setFeatureReportLength(10);
    // Ten bytes do not reach byte 24, so the padded frame carries code 0.
    const std::array<std::uint8_t, 10> out{0, 10, 0, 0xFE, 1, 7, 7, 7, 7, 7};
    EXPECT_TRUE(sim.onSetFeature(out));
    Frame expected{};
    std::copy(out.begin(), out.end(), expected.begin());
    EXPECT_EQ(sim.received().back(), expected);

    std::array<std::uint8_t, 25> in{};
    in.fill(0xEE);
    EXPECT_EQ(sim.onGetFeature(in), 10);
    // The answer stops at ten bytes and the rest of the caller's buffer is left as it was.
    EXPECT_EQ(in[10], 0xEE);
}

TEST_F(Instrument, InputReportsComeOutInOrder) {
    EXPECT_FALSE(sim.takeInputReport());
    sim.sendInputReport({1, 2});
    sim.sendInputReport({3});
    EXPECT_EQ(sim.takeInputReport(), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(sim.takeInputReport(), (std::vector<std::uint8_t>{3}));
    EXPECT_FALSE(sim.takeInputReport());
}

TEST_F(Instrument, TransferDelayIsSpentInsideEachTransfer) {
    using namespace std::chrono;
    sim.setTransferDelay(microseconds(3000));
    const auto start = steady_clock::now();
    command(kReadBattery);
    // One command is two transfers, a set and a get, of 3000 microseconds each. Only the lower
    // bound is checked, since a wait may always last longer.
    EXPECT_GE(steady_clock::now() - start, microseconds(6000));
}

// --- the direct device ---

TEST(DirectDevice, PassesTransfersAndCountsThem) {
    SimInstrument sim;
    DirectDevice device(sim);
    EXPECT_EQ(device.featureReportLength(), 25);
    Frame out{};
    out[24] = kReadBattery;
    EXPECT_TRUE(device.setFeature(out));
    std::array<std::uint8_t, 30> in{};
    in.fill(0xEE);
    // The span is shorter than the report of 25 bytes: the call still succeeds and fills just
    // these twelve.
    EXPECT_TRUE(device.getFeature(std::span<std::uint8_t>(in.data(), 12)));
    EXPECT_EQ(in[1], sim.batteryRaw >> 8);
    EXPECT_EQ(in[12], 0xEE);  // nothing past the span
    EXPECT_EQ(device.sets(), 1);
    EXPECT_EQ(device.gets(), 1);
    EXPECT_TRUE(device.CheckOut());
    // A device that is checked out cannot be checked out again, and the refused try leaves it
    // checked out.
    EXPECT_FALSE(device.CheckOut());
    EXPECT_TRUE(device.checkedOut());
}

TEST(DirectDevice, UnpluggedFailsEveryTransfer) {
    SimInstrument sim;
    DirectDevice device(sim);
    device.unplug();
    EXPECT_FALSE(device.pluggedIn());
    EXPECT_EQ(device.featureReportLength(), 0);
    Frame frame{};
    EXPECT_FALSE(device.setFeature(frame));
    EXPECT_FALSE(device.getFeature(frame));
    EXPECT_TRUE(sim.received().empty());
    // The counters count attempts, failed ones too, while the instrument itself saw nothing.
    EXPECT_EQ(device.sets(), 1);
    EXPECT_EQ(device.gets(), 1);
}

}  // namespace
}  // namespace kt17::sim

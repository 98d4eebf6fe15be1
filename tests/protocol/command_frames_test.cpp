// Whole frames as the instrument receives them, for every command the tool
// issues, in the order a polling tick and an update issue them: each command
// writes only its own bytes and the rest go out as the previous one left them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tests/protocol/exchange_rig.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
using Frame = sim::SimInstrument::Frame;

// Runs commands through the exchange and the cell operations and compares, byte by byte, the frame
// the simulated instrument received. The commands share one OutReport that is not cleared between
// them, so a frame depends on the commands before it, and no step of the long test can be moved or
// dropped alone. A frame has 25 bytes: report id, four arguments, sixteen data bytes, block tag,
// two more bytes and the command code last. The later tests check how cell operations split
// addresses, order cells, and report an exchange that fails or raises.
class CommandFrames : public ::testing::Test {
protected:
    // The newest frame that arrived, not the newest attempted; back() needs at least one frame to
    // have been received.
    const Frame& lastSent() const { return rig.instrument.received().back(); }
    std::uint8_t in(std::size_t i) const { return rig.buffers.InReport[i]; }

    ExchangeRig rig;
};

TEST_F(CommandFrames, PollingTickThenUpdateCarryTheirBytesAndTheLeftOvers) {
    auto& out = rig.buffers.OutReport;
    rig.instrument.batteryRaw = 0x0D4E;

    // Firmware-state read.
    ASSERT_TRUE(rig.cells.ReadCell(cellFirmwareState, 1));
    // ReadCell fills all four arguments: 0x0A, the cell address 0x00FE high byte first, and the
    // count 1. The code 0x47 is 71 in the log lines.
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x47}));
    EXPECT_EQ(in(1), kFirmwareValid);

    // The battery read goes out with the firmware-state read's arguments.
    rig.exchange.DeviceCommand(cmdReadBattery, 0);
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2D}));
    // The battery value comes high byte first, unlike the block sum further down.
    EXPECT_EQ(in(1), 0x0D);
    EXPECT_EQ(in(2), 0x4E);

    // Just one argument is set, so 00 FE 01 still stem from the firmware-state read.
    out[report::Arg1] = 0x82;
    rig.exchange.DeviceCommand(cmdWriteNumber, 0);
    EXPECT_EQ(lastSent(), (Frame{0, 0x82, 0x00, 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14}));
    EXPECT_EQ(rig.instrument.lastNumber(), 0x82);

    ASSERT_TRUE(rig.exchange.DeviceCommand(cmdReadSerial, 0));
    EXPECT_EQ(lastSent(), (Frame{0, 0x82, 0x00, 0xFE, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09}));
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(in(1 + i), rig.instrument.serial[i]) << i;

    // Arg4 is left alone and keeps the count 1 of the firmware-state read.
    out[report::Arg1] = 0xFF;
    out[report::Arg2] = 0xFF;
    out[report::Arg3] = 0xFF;
    rig.exchange.DeviceCommand(cmdReadVersion, 0);
    EXPECT_EQ(lastSent(), (Frame{0, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B}));
    EXPECT_EQ((std::array{in(1), in(2), in(3), in(4), in(5)}), rig.instrument.version);

    rig.cells.ReadCell(cellCalibration, 2);
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFC, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x47}));
    // The cell at the lower address is the low byte of the two-cell value.
    EXPECT_EQ(in(1) + 256 * in(2), kCalibrationOn);

    // The update: options, erase, state cell, one block, state cell again.
    rig.exchange.DeviceCommand(cmdReadOptions, 0);
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFC, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x13}));
    EXPECT_EQ(in(4), 0xE0);

    // 12 and 52 go out as 0x0C and 0x34; FC 02 behind them are left from the calibration read.
    out[report::Arg1] = 12;
    out[report::Arg2] = 64 - 12;
    rig.exchange.DeviceCommand(cmdErasePages, 0);
    EXPECT_EQ(lastSent(), (Frame{0, 0x0C, 0x34, 0xFC, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x19}));
    EXPECT_EQ(in(1), 0xFF);
    EXPECT_EQ(in(2), 0xFF);

    // Cleared so that the comparison below sees this write's pause alone.
    rig.pause.pauses.clear();
    EXPECT_TRUE(rig.cells.WriteCellByte(cellFirmwareState, kFirmwareUpdating));
    // The new cell value travels in the first data byte, here 0x88.
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFE, 0x01, 0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F}));
    EXPECT_EQ(rig.pause.pauses, (std::vector<std::chrono::milliseconds>{5ms}));
    EXPECT_EQ(rig.instrument.cell(cellFirmwareState), kFirmwareUpdating);

    out[report::Arg1] = 0x00;
    out[report::Arg2] = 0x60;
    out[report::Arg3] = 0x00;
    out[report::Arg4] = 0x20;
    // Sixteen different values, 0xF0 to 0xFF, so that a shifted or missing byte shows in the frame
    // and in the sum.
    for (std::size_t i = 0; i < report::DataLength; ++i) out[report::Data + i] = static_cast<std::uint8_t>(0xF0 + i);
    out[report::BlockTag] = 0x22;
    EXPECT_TRUE(rig.exchange.DeviceCommand(cmdWriteBlock, 1));
    EXPECT_EQ(lastSent(), (Frame{0, 0x00, 0x60, 0x00, 0x20, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x22, 0, 0, 0x44}));
    // 0x60 + 0x20 + 16 * 0xF0 + (0 + ... + 15) = 0x0FF8, low byte first.
    EXPECT_EQ(in(1), 0xF8);
    EXPECT_EQ(in(2), 0x0F);

    // After a block the state cell write carries the block's other data bytes and its tag.
    EXPECT_TRUE(rig.cells.WriteCellByte(cellFirmwareState, kFirmwareValid));
    // Of the data bytes just the first changes, from 0xF0 to 0x01.
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFE, 0x01, 0x01, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x22, 0, 0, 0x3F}));
    EXPECT_TRUE(rig.cells.lastWriteSucceeded());

    // And so does every later command.
    rig.exchange.DeviceCommand(cmdReadBattery, 0);
    EXPECT_EQ(lastSent(), (Frame{0, 0x0A, 0x00, 0xFE, 0x01, 0x01, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
                                 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x22, 0, 0, 0x2D}));
    EXPECT_TRUE(rig.log().empty());
}

TEST_F(CommandFrames, CellAddressAboveAByteSplitsIntoHighAndLow) {
    // The two halves differ and neither is zero, so swapping them or dropping the high one would
    // fail the test.
    rig.instrument.setCell(0x0123, 0x5C);
    ASSERT_TRUE(rig.cells.ReadCell(0x0123, 1));
    EXPECT_EQ(lastSent()[report::Arg2], 0x01);
    EXPECT_EQ(lastSent()[report::Arg3], 0x23);
    EXPECT_EQ(in(1), 0x5C);

    rig.cells.WriteCellByte(0x0123, 0x77);
    EXPECT_EQ(lastSent()[report::Arg2], 0x01);
    EXPECT_EQ(lastSent()[report::Arg3], 0x23);
    EXPECT_EQ(rig.instrument.cell(0x0123), 0x77);
}

TEST_F(CommandFrames, CellReadReturnsCellsInAddressOrder) {
    rig.instrument.setCell(cellCalibration, 0x11);
    rig.instrument.setCell(cellCalibration + 1, 0x33);
    ASSERT_TRUE(rig.cells.ReadCell(cellCalibration, 2));
    EXPECT_EQ(in(1), 0x11);
    EXPECT_EQ(in(2), 0x33);
    // 0x11 + 256 * 0x33 is 0x3311: both cells count towards the calibration value.
    EXPECT_NE(in(1) + 256 * in(2), kCalibrationOn);
}

// --- the cell operations' results ---

TEST_F(CommandFrames, ReadCellIsFalseWhenTheExchangeFails) {
    // Three lost reads use up the attempts of one poll, which ends the exchange with false.
    rig.instrument.failNextGets(3);
    EXPECT_FALSE(rig.cells.ReadCell(cellFirmwareState, 1));
    EXPECT_EQ(rig.log(), (std::vector<std::string>{"Сбой чтения", "Ошибка протокола 71"}));
}

TEST_F(CommandFrames, ReadCellIsFalseAndSilentWhenTheExchangeRaises) {
    // Without an active device the exchange throws NoActiveDevice; ReadCell turns that into a
    // plain false.
    rig.link.ActiveDevice = nullptr;
    EXPECT_FALSE(rig.cells.ReadCell(cellFirmwareState, 1));
    EXPECT_TRUE(rig.log().empty());
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST_F(CommandFrames, WriteCellByteIsTrueWhenTheExchangeFails) {
    // Four wrong echoes exhaust the verified write and open the box. The true result says just
    // that nothing was raised; whether the write went through has to be asked of
    // lastWriteSucceeded().
    rig.instrument.echoWrongData(4);
    EXPECT_TRUE(rig.cells.WriteCellByte(cellFirmwareState, kFirmwareValid));
    EXPECT_FALSE(rig.cells.lastWriteSucceeded());
    EXPECT_EQ(rig.boxes.shown.size(), 1u);
    // These 5 ms are the cell write's own and follow a failed exchange too; wrong echoes add no
    // pause.
    EXPECT_EQ(rig.pause.pauses, (std::vector<std::chrono::milliseconds>{5ms}));
}

TEST_F(CommandFrames, WriteCellByteIsFalseWithoutPauseWhenTheExchangeRaises) {
    // A successful write first, so that the false expected below proves the raising call reset the
    // earlier success.
    ASSERT_TRUE(rig.cells.WriteCellByte(cellFirmwareState, kFirmwareValid));
    ASSERT_TRUE(rig.cells.lastWriteSucceeded());
    rig.pause.pauses.clear();
    rig.link.ActiveDevice = nullptr;

    EXPECT_FALSE(rig.cells.WriteCellByte(cellFirmwareState, kFirmwareUpdating));

    EXPECT_FALSE(rig.cells.lastWriteSucceeded());
    EXPECT_EQ(rig.pause.count(), 0);
    EXPECT_TRUE(rig.log().empty());
}

}  // namespace
}  // namespace kt17::test

/*
 * Drives Timer1Timer by hand against a simulated instrument and checks which commands a tick sends
 * and what it leaves on screen. A full tick reads the firmware state and battery, writes a number,
 * then reads serial, version and calibration; the tests cut it short at different points with a
 * missing device, a failed read, a Status 1 answer or an unplug. Where a test calls
 * showEarlierState first, a field the tick did not touch still reads "earlier". The parameterized
 * suites run one body over a table of rows, each row on a fresh TickRig.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "tests/status/tick_rig.h"

namespace kt17::test {
namespace {

using namespace std::string_literals;

// The comparisons are exact, so the trailing space belongs to the text. kCurrent ends in one and
// takes the version directly; kReload does not, so rows that show a version after it add their own
// space.
const std::string kConnect = "Подключите устройство ";
const std::string kCharge = "Зарядите батарею";
const std::string kCurrent = "Текущая версия прошивки ";
const std::string kReload = "Перезагрузите прошивку";

const std::array<std::uint8_t, 12> kSerial{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                                           0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
// Each byte of kSerial appears with its low digit first: 0x12 becomes "21" and 0x9A becomes "A9",
// giving 24 characters for 12 bytes.
const std::string kSerialShown = "21436587A9CBED0F10325476";

// Cuts a received frame down to its four argument bytes, so a test can compare them at once
// without the rest of the report.
std::array<std::uint8_t, 4> argsOf(const sim::SimInstrument::Frame& frame) {
    return {frame[report::Arg1], frame[report::Arg2], frame[report::Arg3], frame[report::Arg4]};
}

using Args = std::array<std::uint8_t, 4>;

// Names table rows after their own name field.
struct NameOfCase {
    // A template, so one functor serves the suites whose row type has a name field. GoogleTest
    // needs these names unique within a suite and made of letters, digits and underscores.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

TEST(PollingTick, WithoutDeviceAsksForOneAndTakesB1Away) {
    TickRig rig;
    rig.showEarlierState();
    // Both start as true, so the test can tell the button being disabled from the check box being
    // left alone.
    rig.view.b1Enabled = true;
    rig.view.c1Checked = true;
    rig.link.ActiveDevice = nullptr;

    for (int tick = 0; tick < 2; ++tick) {
        // Cleared before each tick, so the second pass proves that the tick sets the flag again
        // rather than finding it already set.
        rig.link.LinkPolled = false;
        rig.cycle.Timer1Timer();
        EXPECT_TRUE(rig.link.LinkPolled);
        EXPECT_EQ(rig.view.label1, kConnect);
        EXPECT_FALSE(rig.view.b1Enabled);
    }
    EXPECT_EQ(rig.view.l3, "earlier");
    EXPECT_EQ(rig.view.e1, "earlier");
    EXPECT_TRUE(rig.view.c1Checked);
    EXPECT_TRUE(rig.instrument.received().empty());
    EXPECT_TRUE(rig.view.log.empty());
}

TEST(PollingTick, FirstTickOfAConnectionReadsEverythingInOrder) {
    TickRig rig;
    // Also switches timer2 and timer3 on, without which the checks below that the tick leaves them
    // off would prove nothing.
    rig.showEarlierState();
    rig.instrument.serial = kSerial;
    rig.instrument.batteryRaw = 3800;

    rig.cycle.Timer1Timer();

    // The cell read appears twice because one command serves two purposes: the firmware state at
    // the start and the calibration word at the end.
    EXPECT_EQ(rig.codesReceived(), (std::vector<std::uint8_t>{cmdReadCells, cmdReadBattery, cmdWriteNumber,
                                                              cmdReadSerial, cmdReadVersion, cmdReadCells}));
    const auto& frames = rig.instrument.received();
    ASSERT_EQ(frames.size(), 6u);
    // Arguments persist from one command to the next unless a command sets them. The number write
    // changes only the first byte, to 0x82, the serial read sends that same set again, and the
    // version read fills three bytes with 0xFF but leaves the 1 in the fourth.
    EXPECT_EQ(argsOf(frames[0]), (Args{10, 0, 254, 1}));
    EXPECT_EQ(argsOf(frames[1]), (Args{10, 0, 254, 1}));  // left over from the firmware-state read
    EXPECT_EQ(argsOf(frames[2]), (Args{0x82, 0, 254, 1}));
    EXPECT_EQ(argsOf(frames[3]), (Args{0x82, 0, 254, 1}));
    EXPECT_EQ(argsOf(frames[4]), (Args{0xFF, 0xFF, 0xFF, 1}));
    EXPECT_EQ(argsOf(frames[5]), (Args{10, 0, 252, 2}));

    EXPECT_EQ(rig.view.label1, kCurrent + "F1.19");
    // The raw battery value is scaled, not shown as it is: 3800 comes out as 4017.
    EXPECT_EQ(rig.view.l3, "4017мВ");
    EXPECT_EQ(rig.view.e1, kSerialShown);
    EXPECT_TRUE(rig.view.b1Enabled);
    EXPECT_TRUE(rig.view.c1Checked);
    EXPECT_FALSE(rig.view.timer2.enabled());
    EXPECT_FALSE(rig.view.timer3.enabled());
    EXPECT_TRUE(rig.link.SerialRead);
    EXPECT_TRUE(rig.link.LinkPolled);
    EXPECT_TRUE(rig.view.log.empty());
}

struct BatteryCase {
    std::uint16_t raw;
    std::string l3;
    // Whether the status line must show kCharge; when false, the line must be empty, not merely
    // different.
    bool warning;
};

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stay beside the row
// type. Failure messages then show the raw value instead of a byte dump.
void PrintTo(const BatteryCase& c, std::ostream* os) { *os << "raw " << c.raw; }

class BatteryEdges : public ::testing::TestWithParam<BatteryCase> {};

// The serial read answering Status 1 ends the tick before the version line
// overwrites the status line, so the warning stays visible.
TEST_P(BatteryEdges, ShowTruncatedMillivoltsAndWarnBelow3600) {
    TickRig rig;
    rig.instrument.batteryRaw = GetParam().raw;
    rig.answerSerialWithStatusOne();

    rig.cycle.Timer1Timer();

    EXPECT_EQ(rig.view.l3, GetParam().l3);
    EXPECT_EQ(rig.view.label1, GetParam().warning ? kCharge : "");
}

// The middle rows pin the limit from both sides: 3405 gives 3599 and warns, while 3406 gives
// exactly 3600 and does not. The last row is the largest 16-bit input; its result, 69286, no
// longer fits 16 bits, so the calculation needs a wider type.
INSTANTIATE_TEST_SUITE_P(Raw, BatteryEdges,
                         ::testing::Values(BatteryCase{0, "0мВ", true}, BatteryCase{3405, "3599мВ", true},
                                           BatteryCase{3406, "3600мВ", false},
                                           BatteryCase{4000, "4228мВ", false},
                                           BatteryCase{65535, "69286мВ", false}),
                         [](const auto& row) { return "Raw" + std::to_string(row.param.raw); });

// The counterpart to BatteryEdges: when the tick runs to its end, the version text replaces the
// battery warning, and only l3 still shows the low reading.
TEST(PollingTick, CompleteTickWithLowBatteryEndsOnTheVersionLine) {
    TickRig rig;
    rig.instrument.batteryRaw = 0;
    rig.cycle.Timer1Timer();
    EXPECT_EQ(rig.view.l3, "0мВ");
    EXPECT_EQ(rig.view.label1, kCurrent + "F1.19");
}

enum class SerialAnswer { Good, Failed, StatusOne };

struct SerialCase {
    const char* name;
    SerialAnswer answer;
    // The serial field after the first tick. A failed read writes "0000", whereas Status 1 leaves
    // the earlier text in place.
    std::string e1;
    // Tells whether the first tick got past the serial step, which is where the button is enabled.
    // A failed read still gets there; Status 1 does not.
    bool b1;
    bool versionRead;
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class SerialRead : public ::testing::TestWithParam<SerialCase> {};

TEST_P(SerialRead, IsAskedOncePerConnectionWhateverItsOutcome) {
    const SerialCase& c = GetParam();
    TickRig rig;
    rig.showEarlierState();
    rig.instrument.serial = kSerial;
    if (c.answer == SerialAnswer::Failed) {
        // The three zeros answer the firmware-state, battery and number exchanges, so the three
        // fives all fall to the serial read.
        rig.instrument.scriptStatuses(std::deque<std::uint8_t>{0, 0, 0, 5, 5, 5});  // busy until it gives up
    }
    if (c.answer == SerialAnswer::StatusOne) rig.answerSerialWithStatusOne();

    rig.cycle.Timer1Timer();
    EXPECT_TRUE(rig.link.SerialRead);
    EXPECT_EQ(rig.view.e1, c.e1);
    EXPECT_EQ(rig.view.b1Enabled, c.b1);
    // One frame at most, since a tick asks for the version once; after Status 1 the tick has
    // already ended and there is none.
    EXPECT_EQ(rig.framesWithCode(cmdReadVersion).size(), c.versionRead ? 1u : 0u);
    EXPECT_EQ(rig.view.log, c.answer == SerialAnswer::Failed ? std::vector<std::string>{"команда 9"}
                                                             : std::vector<std::string>{});

    // A marker put in after the first tick: if a later tick wrote the serial field again, "kept"
    // would be lost.
    rig.view.e1 = "kept";
    rig.cycle.Timer1Timer();
    rig.cycle.Timer1Timer();
    // Still one frame in the Failed row too, although three busy answers were used up: the
    // exchange repeats the get, not the request.
    EXPECT_EQ(rig.framesWithCode(cmdReadSerial).size(), 1u);
    EXPECT_EQ(rig.view.e1, "kept");
    // Holds for the StatusOne row as well. SerialRead is already set, so the later ticks pass over
    // the serial read and reach the button and the version line.
    EXPECT_TRUE(rig.view.b1Enabled);
    EXPECT_EQ(rig.view.label1, kCurrent + "F1.19");

    rig.link.SerialRead = false;  // as a device event leaves it
    rig.cycle.Timer1Timer();
    EXPECT_EQ(rig.framesWithCode(cmdReadSerial).size(), 2u);
    EXPECT_EQ(rig.view.e1, kSerialShown);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SerialRead,
    ::testing::Values(SerialCase{"Good", SerialAnswer::Good, kSerialShown, true, true},
                      SerialCase{"Failed", SerialAnswer::Failed, "0000", true, true},
                      SerialCase{"StatusOne", SerialAnswer::StatusOne, "earlier", false, false}),
    NameOfCase{});

struct VersionCase {
    const char* name;
    std::array<std::uint8_t, 5> version;
    // Value put in the firmware-state cell. In the rows below, 1 gives the current-version text,
    // while 0 and 0x88 give the reload text followed by the version.
    std::uint8_t firmwareState;
    std::string label1;
    // False when the version is rejected, which ends the tick before the second cell read.
    bool calibrationRead;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionLine : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionLine, ShowsTheVersionAsItsCharacters) {
    const VersionCase& c = GetParam();
    TickRig rig;
    rig.instrument.version = c.version;
    rig.instrument.setCell(cellFirmwareState, c.firmwareState);

    rig.cycle.Timer1Timer();

    EXPECT_EQ(rig.view.label1, c.label1);
    // TickRig starts with the calibration word that means on and the view starts unchecked, so a
    // checked box proves that the calibration read took place.
    EXPECT_EQ(rig.view.c1Checked, c.calibrationRead);
    // The firmware-state read always accounts for one frame; the calibration read adds the second.
    EXPECT_EQ(rig.framesWithCode(cmdReadCells).size(), c.calibrationRead ? 2u : 1u);
}

// The s suffix keeps zero bytes in the expected strings, which would otherwise end there. "F1\0"
// and "19" are separate literals because "\019" would be read as the octal escape \01 followed by
// 9. A zero in the second byte rejects the version, but a zero in the third or last byte is shown
// as a character. Bytes above 0x7F are taken as Latin-1, so 0xC4 becomes Ä.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionLine,
    ::testing::Values(
        VersionCase{"Valid", {'F', '1', '.', '1', '9'}, 1, kCurrent + "F1.19", true},
        VersionCase{"UpdateUnderWay", {'F', '1', '.', '1', '9'}, 0x88, kReload + " F1.19", true},
        VersionCase{"StateZero", {'F', '1', '.', '1', '9'}, 0, kReload + " F1.19", true},
        VersionCase{"AllFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1, kReload, false},
        VersionCase{"ZeroInTheMiddle", {'F', '1', 0, '1', '9'}, 1, kCurrent + "F1\0" "19"s, true},
        VersionCase{"ZeroLast", {'F', '1', '.', '1', 0}, 1, kCurrent + "F1.1\0"s, true},
        VersionCase{"ZeroInTheTestText", {'F', 0, '.', '1', '9'}, 1, kReload, false},
        VersionCase{"AllZero", {0, 0, 0, 0, 0}, 1, kReload, false},
        VersionCase{"HighBytes", {0xC4, '2', 0xB7, '0', '7'}, 1, kCurrent + "Ä2·07", true},
        VersionCase{"HexTestText", {'V', '$', '.', 'F', 'f'}, 1, kCurrent + "V$.Ff", true}),
    NameOfCase{});

struct CalibrationCase {
    std::uint8_t low;
    std::uint8_t high;
    // State of the check box before the tick. It differs from the expected result in the first
    // three rows, so there the tick must really change it.
    bool shownBefore;
    bool ticked;
};

// The braces convert each byte to int; streamed as it is, a uint8_t would print as a character.
void PrintTo(const CalibrationCase& c, std::ostream* os) { *os << "low " << int{c.low} << " high " << int{c.high}; }

// "Low33High11": the two bytes of the word as the instrument sends them.
std::string CalibrationName(const ::testing::TestParamInfo<CalibrationCase>& row) {
    // Static, so the lambda below can use it without capturing it.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto hex = [](std::uint8_t byte) {
        // The high half of the byte comes first: 0x3A gives "3" and then "A".
        return std::string(1, kDigits[byte >> 4]) + kDigits[byte & 0x0F];
    };
    return "Low" + hex(row.param.low) + "High" + hex(row.param.high);
}

class Calibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(Calibration, IsOnOnlyForTheWord1133LowByteFirst) {
    TickRig rig;
    rig.view.c1Checked = GetParam().shownBefore;
    rig.setCalibration(GetParam().low, GetParam().high);
    rig.cycle.Timer1Timer();
    EXPECT_EQ(rig.view.c1Checked, GetParam().ticked);
}

// The second row holds the same two bytes swapped and must turn the box off, which catches a word
// put together in the wrong order. The third has only the low byte right.
INSTANTIATE_TEST_SUITE_P(Words, Calibration,
                         ::testing::Values(CalibrationCase{0x33, 0x11, false, true},
                                           CalibrationCase{0x11, 0x33, true, false},
                                           CalibrationCase{0x33, 0x00, true, false},
                                           CalibrationCase{0x00, 0x00, false, false}),
                         CalibrationName);

TEST(PollingTick, FailedFirmwareStateReadEndsTheTickWithAnEmptyLine) {
    TickRig rig;
    rig.showEarlierState();
    rig.view.b1Enabled = true;
    // Three failures use up every try of the first read; the single frame expected below shows
    // that the request itself went out once.
    rig.instrument.failNextGets(3);

    rig.cycle.Timer1Timer();

    EXPECT_EQ(rig.codesReceived(), std::vector<std::uint8_t>{cmdReadCells});
    // Empty rather than "earlier": the tick blanks the status line even when its first read fails.
    EXPECT_EQ(rig.view.label1, "");
    EXPECT_EQ(rig.view.l3, "earlier");
    EXPECT_EQ(rig.view.e1, "earlier");
    EXPECT_TRUE(rig.view.b1Enabled);
    // The serial step was not reached, so the next successful tick will still ask for the serial.
    EXPECT_FALSE(rig.link.SerialRead);
    // Only the exchange speaks of the failure.
    EXPECT_EQ(rig.view.log, (std::vector<std::string>{"Сбой чтения", "Ошибка протокола 71"}));
}

TEST(PollingTick, UnreachableInstrumentFailsEveryTickAtTheFirstRead) {
    TickRig rig;
    rig.showEarlierState();
    // Unlike a null ActiveDevice, this leaves the device selected but unreachable. The tick
    // therefore tries to talk to it and logs errors instead of asking for a device.
    rig.device.unplug();
    rig.cycle.Timer1Timer();
    rig.cycle.Timer1Timer();
    EXPECT_EQ(rig.view.label1, "");
    EXPECT_EQ(rig.view.l3, "earlier");
    EXPECT_TRUE(rig.instrument.received().empty());
    // Two ticks with two lines each: the failure is reported again on every tick.
    EXPECT_EQ(rig.view.log.size(), 4u);
}

struct UnplugCase {
    const char* name;
    // Number of gets that complete before the device goes. With 2, the firmware state and the
    // battery are answered and the number write is the first exchange to find no device.
    int getsBeforeUnplug;
    std::vector<std::uint8_t> codes;
    std::string label1;
    std::string l3;
    std::string e1;
    bool b1;
    bool c1;
};

void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

class UnpluggedMidTick : public ::testing::TestWithParam<UnplugCase> {};

// The device goes between two exchanges of a tick: the next exchange finds no
// active device, and the tick ends quietly with what it had already shown.
TEST_P(UnpluggedMidTick, EndsTheTickSilentlyLeavingWhatWasShown) {
    const UnplugCase& c = GetParam();
    TickRig rig;
    rig.showEarlierState();
    rig.view.c1Checked = true;
    rig.instrument.serial = kSerial;
    // Low enough to show 3171 and raise the warning, so the status line tells whether the tick
    // stopped before the battery, after it or after the version.
    rig.instrument.batteryRaw = 3000;
    rig.unplugAfterGet(c.getsBeforeUnplug);

    rig.cycle.Timer1Timer();

    EXPECT_EQ(rig.codesReceived(), c.codes);
    EXPECT_EQ(rig.view.label1, c.label1);
    EXPECT_EQ(rig.view.l3, c.l3);
    EXPECT_EQ(rig.view.e1, c.e1);
    EXPECT_EQ(rig.view.b1Enabled, c.b1);
    EXPECT_EQ(rig.view.c1Checked, c.c1);
    // Marked before asking, so an instrument that goes during the read is not asked again.
    EXPECT_EQ(rig.link.SerialRead, c.getsBeforeUnplug >= 3);
    EXPECT_TRUE(rig.view.log.empty());
    EXPECT_TRUE(rig.boxes.shown.empty());

    // ActiveDevice is now null, so a second tick takes the no-device path: it asks for a
    // connection and disables the button even in rows where the first tick had enabled it.
    rig.cycle.Timer1Timer();
    EXPECT_EQ(rig.view.label1, kConnect);
    EXPECT_FALSE(rig.view.b1Enabled);
}

// Each row unplugs one exchange later than the row before, so its command list is one longer. The
// button turns on from BeforeVersion onwards, once the serial has been shown.
INSTANTIATE_TEST_SUITE_P(
    Moments, UnpluggedMidTick,
    ::testing::Values(
        UnplugCase{"BeforeBattery", 1, {cmdReadCells}, "", "earlier", "earlier", false, true},
        UnplugCase{"BeforeWriteNumber", 2, {cmdReadCells, cmdReadBattery}, kCharge, "3171мВ", "earlier",
                   false, true},
        UnplugCase{"BeforeSerial", 3, {cmdReadCells, cmdReadBattery, cmdWriteNumber}, kCharge, "3171мВ",
                   "earlier", false, true},
        UnplugCase{"BeforeVersion", 4, {cmdReadCells, cmdReadBattery, cmdWriteNumber, cmdReadSerial}, kCharge,
                   "3171мВ", kSerialShown, true, true},
        // The calibration read's own guard takes the error; the word then comes
        // from the version answer still in InReport, which is not the on word.
        UnplugCase{"BeforeCalibration",
                   5,
                   {cmdReadCells, cmdReadBattery, cmdWriteNumber, cmdReadSerial, cmdReadVersion},
                   kCurrent + "F1.19",
                   "3171мВ",
                   kSerialShown,
                   true,
                   false}),
    NameOfCase{});

TEST(PollingTick, WritesTheNumber0x82OnEveryTickPastTheBattery) {
    TickRig rig;
    rig.answerSerialWithStatusOne();  // the first tick ends at the serial read
    // The first tick has already written the number when the serial read stops it; the other two
    // skip that read and run on. All three therefore count.
    for (int tick = 0; tick < 3; ++tick) rig.cycle.Timer1Timer();

    const auto frames = rig.framesWithCode(cmdWriteNumber);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames) EXPECT_EQ(frame[report::Arg1], 0x82);
    EXPECT_EQ(rig.instrument.lastNumber(), 0x82);

    // The count must stay at 3 afterwards, which shows that the write depends on the first read
    // succeeding.
    rig.instrument.failNextGets(3);  // firmware-state read fails: no number this time
    rig.cycle.Timer1Timer();
    EXPECT_EQ(rig.framesWithCode(cmdWriteNumber).size(), 3u);
}

}  // namespace
}  // namespace kt17::test

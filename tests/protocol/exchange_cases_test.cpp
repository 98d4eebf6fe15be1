// The command exchange against scripted instruments: every way a call can
// end, with what it logs, how often it talks to the device and pauses, and
// the status it leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/protocol/exchange_rig.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
using Finish = sim::SimInstrument::Finish;

// Each test builds its own rig, sets up the faults, makes the call and then counts what happened.
// The results trace one path: up to two send attempts, up to three read attempts per poll, then a
// judgement of the status and, with verify 1, of the echoed data. An unfinished status is polled
// again without a resend, while a wrong echo is sent again. Both draw on one count for the whole
// call: an unfinished status ends it once the count reaches three, a wrong echo at four, with a
// box.
constexpr std::uint8_t kRead = cmdReadCells;    // 71
constexpr std::uint8_t kWrite = cmdWriteCells;  // 63

// One row: the script prepares the rig before the call, and the fields from result on are what
// must be found afterwards.
struct ExchangeCase {
    const char* name;
    std::uint8_t code;
    // Only the value 1 turns the echo comparison on; 2 behaves like 0.
    std::uint8_t verify;
    std::function<void(ExchangeRig&)> script;
    bool result;
    std::vector<std::string> log;
    // Failed attempts count as well, but a device that is unplugged or has an unusable report
    // length counts none.
    int sets;
    int gets;
    // Pauses of 10 ms each: after a first failed send, between the read attempts of a poll, and
    // after each unfinished status.
    int pauses;
    int boxes;
    // What Status() holds at the end: 0 or 1 for finished, 3 after a poll that lost all its reads,
    // otherwise the last status seen. An echo of the command code becomes 1 when it is accepted.
    std::uint8_t status;
    // Whether some read of this call succeeded. It can be true for a failed call, such as one that
    // stayed busy.
    bool answerRead;
};

// GoogleTest prints a failing row through this; without it the row would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const ExchangeCase& c) { return out << c.name; }

// Logged for each wrong echo, the fourth included, which opens the box instead of resending. Must
// stay above kCases, whose initializer reads it: objects in one source file are initialized in
// order of definition.
const std::vector<std::string> kMismatch = {"Сбой записи", "Повтор записи"};

std::vector<std::string> repeated(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// The left side is taken by value, so appending to it leaves kMismatch itself unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Row names become test names, so they must be unique and made of letters and digits. In each row
// the expected values follow the script: result, log, sets, gets, pauses, boxes, status,
// answerRead.
const std::vector<ExchangeCase> kCases = {
    {"FinishedAtFirstRead", kRead, 0, [](ExchangeRig&) {},
     true, {}, 1, 1, 0, 0, 0, true},
    {"StatusOneAtFirstRead", kRead, 0, [](ExchangeRig& r) { r.instrument.setFinish(Finish::One); },
     true, {}, 1, 1, 0, 0, 1, true},
    {"EchoOfCodeCostsAPauseAndReadsAsOne", kRead, 0,
     [](ExchangeRig& r) { r.instrument.setFinish(Finish::EchoCode); },
     true, {}, 1, 1, 1, 0, 1, true},
    {"BusyTwiceThenFinished", kRead, 0, [](ExchangeRig& r) { r.instrument.answerBusy(2, 5); },
     true, {}, 1, 3, 2, 0, 0, true},
    {"BusyThreeTimesFailsWithoutResend", kRead, 0, [](ExchangeRig& r) { r.instrument.answerBusy(3, 5); },
     false, {"команда 71"}, 1, 3, 3, 0, 5, true},
    {"BusyThenEchoOfCode", kRead, 0,
     [](ExchangeRig& r) {
         // The busy answer comes first and the echo second: count two, still below three, so the
         // echo is accepted as 1 after its pause.
         r.instrument.setFinish(Finish::EchoCode);
         r.instrument.answerBusy(1, 5);
     },
     true, {}, 1, 2, 2, 0, 1, true},
    {"BusyBusyThenEchoOfCodeFails", kRead, 0,
     [](ExchangeRig& r) {
         // Here the echo is the third unfinished status. The limit is met before it can be
         // accepted, so the status stays 71.
         r.instrument.setFinish(Finish::EchoCode);
         r.instrument.answerBusy(2, 5);
     },
     false, {"команда 71"}, 1, 3, 3, 0, 71, true},
    {"TwoFailedReadsThenFinished", kRead, 0, [](ExchangeRig& r) { r.instrument.failNextGets(2); },
     true, {"Сбой чтения"}, 1, 3, 2, 0, 0, true},
    {"ThreeFailedReads", kRead, 0, [](ExchangeRig& r) { r.instrument.failNextGets(3); },
     false, {"Сбой чтения", "Ошибка протокола 71"}, 1, 3, 2, 0, 3, false},
    {"FirstSendFails", kRead, 0, [](ExchangeRig& r) { r.instrument.failNextSets(1); },
     true, {}, 2, 1, 1, 0, 0, true},
    {"BothSendsFailReadsFinished", kRead, 0, [](ExchangeRig& r) { r.instrument.failNextSets(2); },
     true, {}, 2, 1, 1, 0, 0, true},
    {"VerifiedEchoDiffersOnceThenMatches", kWrite, 1, [](ExchangeRig& r) { r.instrument.echoWrongData(1); },
     true, kMismatch, 2, 2, 0, 0, 0, true},
    {"VerifiedEchoDiffersFourTimes", kWrite, 1, [](ExchangeRig& r) { r.instrument.echoWrongData(4); },
     false, repeated(kMismatch, 4), 4, 4, 0, 1, 0, true},
    {"VerifiedAgainstEchoOfCodeEndsAsBusy", kWrite, 1,
     [](ExchangeRig& r) {
         // The first answer counts twice, once for the echoed code and once for the wrong data.
         // After the resend the echoed code makes three, and the call ends as busy with two sends
         // and two reads.
         r.instrument.setFinish(Finish::EchoCode);
         r.instrument.echoWrongData(1);
     },
     false, kMismatch + std::vector<std::string>{"команда 63"}, 2, 2, 2, 0, 63, true},
    {"TwoBusyAndAMismatchThenAMismatchOpensTheBox", kWrite, 1,
     [](ExchangeRig& r) {
         // Two busy answers and a wrong echo bring the count to three, which still allows a
         // resend; the next wrong echo makes four and opens the box after only two sends.
         r.instrument.answerBusy(2, 5);
         r.instrument.echoWrongData(2);
     },
     false, repeated(kMismatch, 2), 2, 4, 2, 1, 0, true},
    {"VerifyOtherThanOneSkipsTheEcho", kWrite, 2, [](ExchangeRig& r) { r.instrument.echoWrongData(1); },
     true, {}, 1, 1, 0, 0, 0, true},
    {"ShortReportCarriesNoStatus", kRead, 0, [](ExchangeRig& r) { r.instrument.setFeatureReportLength(20); },
     false, {"команда 71"}, 1, 3, 3, 0, 2, true},
    {"LongReportIsNeverPassed", kRead, 0, [](ExchangeRig& r) { r.instrument.setFeatureReportLength(64); },
     false, {"Сбой чтения", "Ошибка протокола 71"}, 0, 0, 3, 0, 3, false},
    {"ZeroLengthIsNeverPassed", kRead, 0, [](ExchangeRig& r) { r.instrument.setFeatureReportLength(0); },
     false, {"Сбой чтения", "Ошибка протокола 71"}, 0, 0, 3, 0, 3, false},
    {"UnpluggedDevice", kRead, 0, [](ExchangeRig& r) { r.device.unplug(); },
     false, {"Сбой чтения", "Ошибка протокола 71"}, 0, 0, 3, 0, 3, false},
};

class ExchangeCases : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeCases, EndsAsScripted) {
    const ExchangeCase& c = GetParam();
    ExchangeRig rig;
    c.script(rig);

    EXPECT_EQ(rig.exchange.DeviceCommand(c.code, c.verify), c.result);

    EXPECT_EQ(rig.log(), c.log);
    EXPECT_EQ(rig.device.sets(), c.sets);
    EXPECT_EQ(rig.device.gets(), c.gets);
    EXPECT_EQ(rig.pause.count(), c.pauses);
    // Catches a pause of another length even when the number of pauses is right.
    EXPECT_EQ(rig.pause.total(), 10ms * c.pauses);
    EXPECT_EQ(static_cast<int>(rig.boxes.shown.size()), c.boxes);
    EXPECT_EQ(rig.buffers.Status(), c.status);
    EXPECT_EQ(rig.exchange.answerReadThisCall(), c.answerRead);
    for (const auto& box : rig.boxes.shown) {
        EXPECT_EQ(box.text, "Ошибка записи");
        EXPECT_EQ(box.caption, "");
        EXPECT_EQ(box.icon, BoxIcon::None);
    }
    // Holds for the failed rows too, even where nothing reached the device.
    EXPECT_EQ(rig.buffers.OutReport[report::ReportId], 0);
    EXPECT_EQ(rig.buffers.OutReport[report::Code], c.code);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ExchangeCases, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The worst scripts of the bounds: every send fails once, every poll loses
// two reads, and the instrument stays busy or echoes wrongly for as long as
// the call goes on.
TEST(ExchangeBounds, UnverifiedWorstCase) {
    // False makes a transfer fail. One send costs 2 attempts and three polls cost 3 reads each: 2
    // + 9 = 11 transfers. The pauses are 1 for the send, 3 * 2 between reads and 3 for the busy
    // answers, 10 in all.
    ExchangeRig rig;
    rig.line.sets = {false, true};
    rig.line.gets = {false, false, true, false, false, true, false, false, true};
    rig.instrument.answerBusy(3, 5);

    EXPECT_FALSE(rig.exchange.DeviceCommand(kRead, 0));

    EXPECT_EQ(rig.device.sets(), 2);
    EXPECT_EQ(rig.device.gets(), 9);
    EXPECT_EQ(rig.transfers(), 11);
    EXPECT_EQ(rig.pause.count(), 10);
    EXPECT_EQ(rig.log(), (std::vector<std::string>{"Сбой чтения", "Сбой чтения", "Сбой чтения", "команда 71"}));
    EXPECT_TRUE(rig.boxes.shown.empty());
}

// Lays the same outcomes end to end, one copy for each send or poll of a verified call: {false,
// true} four times gives 8 send attempts.
std::deque<bool> repeatedPattern(const std::deque<bool>& pattern, int times) {
    std::deque<bool> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), pattern.begin(), pattern.end());
    return all;
}

TEST(ExchangeBounds, VerifiedWorstCaseForPauses) {
    ExchangeRig rig;
    rig.line.sets = repeatedPattern({false, true}, 4);
    rig.line.gets = repeatedPattern({false, false, true}, 4);
    rig.instrument.echoWrongData(3);
    // Three finished answers with wrong echoes raise the count to three, so the single busy answer
    // at the end fails the call at once. That last pause makes 4 + 4 * 2 + 1 = 13, one more than
    // when a fourth wrong echo ends it. The log has 4 read lines, 3 * 2 mismatch lines and the
    // closing one: 11.
    rig.instrument.scriptStatuses({0, 0, 0, 5});

    EXPECT_FALSE(rig.exchange.DeviceCommand(kWrite, 1));

    EXPECT_EQ(rig.device.sets(), 8);
    EXPECT_EQ(rig.device.gets(), 12);
    EXPECT_EQ(rig.transfers(), 20);
    EXPECT_EQ(rig.pause.count(), 13);
    EXPECT_EQ(rig.log().size(), 11u);
    EXPECT_EQ(rig.log().back(), "команда 63");
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(ExchangeBounds, VerifiedWorstCaseForLinesAndTheBox) {
    ExchangeRig rig;
    rig.line.sets = repeatedPattern({false, true}, 4);
    rig.line.gets = repeatedPattern({false, false, true}, 4);
    rig.instrument.echoWrongData(4);

    EXPECT_FALSE(rig.exchange.DeviceCommand(kWrite, 1));

    EXPECT_EQ(rig.transfers(), 20);
    EXPECT_EQ(rig.pause.count(), 12);
    EXPECT_EQ(rig.log(), repeated(std::vector<std::string>{"Сбой чтения"} + kMismatch, 4));
    EXPECT_EQ(rig.boxes.shown.size(), 1u);
    // Eight sends were attempted, but the first of each pair failed on the line.
    EXPECT_EQ(rig.instrument.received().size(), 4u);
}

TEST(Exchange, NoActiveDeviceRaisesAndTouchesNothing) {
    ExchangeRig rig;
    rig.link.ActiveDevice = nullptr;
    // A filler in every byte, so that even writing the report id or the command code before the
    // exception would show.
    rig.buffers.OutReport.fill(0x5A);
    const ReportBuffers before = rig.buffers;

    EXPECT_THROW(rig.exchange.DeviceCommand(kRead, 0), NoActiveDevice);

    EXPECT_EQ(rig.transfers(), 0);
    EXPECT_TRUE(rig.instrument.received().empty());
    EXPECT_TRUE(rig.log().empty());
    EXPECT_EQ(rig.pause.count(), 0);
    EXPECT_EQ(rig.buffers.OutReport, before.OutReport);
    EXPECT_EQ(rig.buffers.InReport, before.InReport);
    EXPECT_FALSE(rig.exchange.answerReadThisCall());
}

TEST(Exchange, UnverifiedCallLeavesEchoMismatchAsItWas) {
    // Both starting values are tried, as a call that wrote a fixed 0 or 1 would pass with one of
    // them.
    for (const std::uint8_t earlier : {std::uint8_t{0}, std::uint8_t{1}}) {
        ExchangeRig rig;
        rig.buffers.EchoMismatch = earlier;
        rig.instrument.echoWrongData(1);
        EXPECT_TRUE(rig.exchange.DeviceCommand(kWrite, 0));
        // Makes sure the echo really differed; otherwise the test would prove nothing.
        EXPECT_NE(rig.buffers.InReport[report::Data], rig.buffers.OutReport[report::Data]);
        EXPECT_EQ(rig.buffers.EchoMismatch, earlier);
    }
}

TEST(Exchange, SuccessLeavesTheAnswerAndTheCallersBytes) {
    ExchangeRig rig;
    rig.instrument.setCell(0x0123, 0x42);
    auto& out = rig.buffers.OutReport;
    // Starts behind the report id and stops before the code, giving the bytes the command does not
    // use distinct values that must survive the call.
    for (std::size_t i = 1; i < report::Code; ++i) out[i] = static_cast<std::uint8_t>(0xA0 + i);
    out[report::Arg1] = 10;
    out[report::Arg2] = 0x01;
    out[report::Arg3] = 0x23;
    out[report::Arg4] = 1;
    auto expected = out;
    expected[report::Code] = kRead;

    ASSERT_TRUE(rig.exchange.DeviceCommand(kRead, 0));

    EXPECT_EQ(out, expected);
    EXPECT_EQ(rig.instrument.received().back(), expected);
    EXPECT_EQ(rig.buffers.InReport[1], 0x42);
    EXPECT_EQ(rig.buffers.LastTransferOk, 1);
}

TEST(Exchange, LastTransferOkFollowsTheLatestTransfer) {
    ExchangeRig rig;
    rig.instrument.failNextGets(3);
    rig.exchange.DeviceCommand(kRead, 0);
    EXPECT_EQ(rig.buffers.LastTransferOk, 0);
    // The three scripted failures are used up, so this call succeeds and must replace the 0.
    rig.exchange.DeviceCommand(kRead, 0);
    EXPECT_EQ(rig.buffers.LastTransferOk, 1);
}

TEST(Exchange, FailedCallWithoutAReadLeavesTheEarlierAnswer) {
    ExchangeRig rig;
    rig.instrument.batteryRaw = 0x1234;
    ASSERT_TRUE(rig.exchange.DeviceCommand(cmdReadBattery, 0));
    rig.instrument.failNextGets(3);

    EXPECT_FALSE(rig.exchange.DeviceCommand(cmdReadVersion, 0));

    EXPECT_FALSE(rig.exchange.answerReadThisCall());
    // The battery answer is still there after the failed version read, so a caller must ask
    // answerReadThisCall() before using InReport.
    EXPECT_EQ(rig.buffers.InReport[1], 0x12);
    EXPECT_EQ(rig.buffers.InReport[2], 0x34);
}

// While the box is open other handlers run: one forgets the device and
// another exchange runs on a second instrument. The call that opened the box
// only returns false afterwards; it talks to neither device again.
TEST(Exchange, AfterTheBoxTheCallTouchesNothing) {
    ExchangeRig rig;
    rig.instrument.echoWrongData(4);
    sim::SimInstrument other;
    sim::DirectDevice otherDevice(other);
    ReportBuffers afterBox;
    int setsAtBox = 0;
    int getsAtBox = 0;
    // Runs inside the outer DeviceCommand, before it returns. The nested call uses the same
    // exchange and buffers; with verify 0 it cannot open a box of its own.
    rig.boxes.onShow = [&] {
        setsAtBox = rig.device.sets();
        getsAtBox = rig.device.gets();
        rig.link.ActiveDevice = &otherDevice;
        rig.buffers.OutReport[report::Arg1] = 0xFF;
        EXPECT_TRUE(rig.exchange.DeviceCommand(cmdReadVersion, 0));
        // From here on any further transfer by the outer call would find no device.
        rig.link.ActiveDevice = nullptr;
        afterBox = rig.buffers;
    };

    EXPECT_FALSE(rig.exchange.DeviceCommand(kWrite, 1));

    EXPECT_EQ(rig.device.sets(), setsAtBox);
    EXPECT_EQ(rig.device.gets(), getsAtBox);
    EXPECT_EQ(otherDevice.sets(), 1);
    EXPECT_EQ(rig.buffers.OutReport, afterBox.OutReport);
    EXPECT_EQ(rig.buffers.InReport, afterBox.InReport);
    // Four wrong echoes with two lines each; neither the nested call nor the return from the box
    // adds one.
    EXPECT_EQ(rig.log().size(), 8u);
    // InReport is the other exchange's answer now, not this call's.
    EXPECT_FALSE(rig.exchange.answerReadThisCall());
}

}  // namespace
}  // namespace kt17::test

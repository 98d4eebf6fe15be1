// kt17ctl's sessions over simulated instruments: what list, status, --watch
// and update tell, and what the instruments receive and end up holding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "device/command_set.h"
#include "device/command_exchange.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "sim/direct_device.h"
#include "status/polling_cycle.h"
#include "tests/cli/cli_bench.h"
#include "record/history_file.h"
#include "tests/record/scratch_place.h"
#include "tests/support/recording_view.h"

namespace kt17::cli::test {
namespace {

using Frames = std::vector<sim::SimInstrument::Frame>;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Moves on by one character after a hit, so overlapping matches would count separately: "aa" is
// found twice in "aaa". The JSON fragments searched for here cannot overlap themselves.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// What the window's polling tick sends an instrument on a fresh connection:
// its own handler over its own buffers. (The frames carry only what the tool
// writes, so any instrument that answers the whole tick gets the same.)
Frames FramesOfOneWindowTick() {
    // The objects are declared in the order they depend on one another, each after those it is
    // handed, so they are also torn down in a valid order.
    sim::SimInstrument instrument;
    sim::DirectDevice device(instrument);
    LinkState link;
    ReportBuffers buffers;
    kt17::test::RecordingView view;
    kt17::test::CountingPause pause;
    kt17::test::RecordingBoxes boxes;
    CommandExchange exchange(buffers, link, view, pause, boxes);
    CellOps cells(exchange, pause);
    PollingCycle polling(link, buffers, exchange, cells, view);
    // The link is given its device by hand, since no connection logic runs here. It has to be in
    // place before the tick, which works through this link.
    link.ActiveDevice = &device;
    link.ImageKind = 17;
    // The handler is called directly and not by a timer, so the result holds the frames of exactly
    // one tick.
    polling.Timer1Timer();
    return instrument.received();
}

TEST(Kt17ctlUpdate, TellsEveryStepAsOneJsonEventPerLine) {
    CliBench bench;
    const auto& plugged = bench.plugInstrument();
    ASSERT_EQ(bench.run({"update"}), ToInt(ExitCode::Success)) << bench.everything();
    const auto lines = bench.outLines();
    // Guards the indexed lines below; an ASSERT ends the test here if the output is too short.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(Has(lines.front(), R"({"event":"start","path":")" + plugged.path + R"(","serial":")" + plugged.serial));
    EXPECT_EQ(lines[1], R"({"event":"log","path":")" + plugged.path + R"(","text":"Очистка успешно"})");
    // One progress event per whole percent, 0 (the first block) to 100.
    const std::string out = bench.out.str();
    // A percent is about 66.56 blocks, so 6656 blocks yield 101 events and not 6656.
    EXPECT_EQ(Count(out, R"("event":"progress")"), 101);
    EXPECT_TRUE(Has(out, R"("blocks":6656,"total_blocks":6656,"percent":100)"));
    EXPECT_TRUE(Has(out, R"("text":"Прошивка успешно")"));
    EXPECT_TRUE(Has(out, R"({"event":"end","path":")" + plugged.path +
                             R"(","outcome":"success","reason":null,"exit_code":0,"blocks":6656,"total_blocks":6656,"address":null)"));
    // The tick after the update reads the valid firmware, as the window's next one does.
    EXPECT_TRUE(Has(lines.back(), R"({"event":"status")"));
    // Proves that the tool asked the instrument again after the end event and did not merely
    // assume its own success.
    EXPECT_TRUE(Has(lines.back(), R"("state":"valid","state_value":1)"));
    EXPECT_TRUE(bench.err.str().empty()) << bench.err.str();
}

TEST(Kt17ctlUpdate, OnATerminalEachInstrumentHasAProgressLineAndSaysItInRussian) {
    CliBench bench;
    // Without this flag update writes JSON events unasked, as the test above shows. With it the
    // same steps come out as Russian text and a progress line that is redrawn.
    bench.environment.terminal = true;
    const auto first = bench.plugInstrument().path;
    const auto second = bench.plugInstrument().path;
    ASSERT_EQ(bench.run({"update", "--all"}), ToInt(ExitCode::Success)) << bench.everything();
    const std::string out = bench.out.str();
    EXPECT_FALSE(Has(out, "{\"event\""));
    for (const auto& path : {first, second}) {
        EXPECT_TRUE(Has(out, path + ": Очистка успешно"));
        EXPECT_TRUE(Has(out, path + ": Прошивка успешно"));
        EXPECT_TRUE(Has(out, "6656/6656  100%"));
    }
    EXPECT_TRUE(Has(out, "Обновлено приборов: 2 из 2"));
    EXPECT_TRUE(Has(out, "\x1b[2K"));  // lines redrawn in place
}

TEST(Kt17ctlUpdate, AllUpdatesEveryInstrumentAtOnceAndOneThatGoesDisturbsNoOther) {
    CliBench bench;
    for (int i = 0; i < 3; ++i) bench.plugInstrument();
    // The middle one of three is removed, so there is an undisturbed neighbour on either side of
    // it in the list.
    bench.plugged[1].instrument->onBlockWritten([&bench](int blocks) {
        if (blocks == 2000) bench.unplug(bench.plugged[1]);
    });
    EXPECT_EQ(bench.run({"update", "--all"}), ToInt(ExitCode::SomeOfAllFailed)) << bench.everything();
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_TRUE(CliBench::flashEqualsImage(*bench.plugged[i].instrument)) << i;
        EXPECT_EQ(bench.plugged[i].instrument->cell(cellFirmwareState), kFirmwareValid) << i;
    }
    // The removed instrument stopped where it was pulled out and still carries the updating mark,
    // so a later update can take it up again.
    EXPECT_EQ(bench.plugged[1].instrument->blocksWritten(), 2000);
    EXPECT_EQ(bench.plugged[1].instrument->cell(cellFirmwareState), kFirmwareUpdating);
    const std::string out = bench.out.str();
    EXPECT_EQ(Count(out, R"("outcome":"success")"), 2);
    // The end event carries the code of this one instrument, 8, whereas the summary below carries
    // the code of the whole run, 11, which is also what the process returns.
    EXPECT_TRUE(Has(out, R"({"event":"end","path":")" + bench.plugged[1].path + R"(","outcome":"removed","reason":null,"exit_code":8)"));
    EXPECT_TRUE(Has(out, R"({"event":"summary","instruments":3,"succeeded":2,"exit_code":11})"));
}

TEST(Kt17ctlUpdate, AllLeavesABusyInstrumentAloneAndUpdatesTheRest) {
    CliBench bench;
    bench.plugInstrument();
    const auto& busy = bench.plugInstrument({.heldElsewhere = true});
    EXPECT_EQ(bench.run({"update", "--all"}), ToInt(ExitCode::SomeOfAllFailed)) << bench.everything();
    EXPECT_TRUE(CliBench::flashEqualsImage(*bench.plugged[0].instrument));
    EXPECT_TRUE(busy.instrument->received().empty());
    // With --all a busy instrument gets a refused event with its own code 4, and the run goes on.
    // When it is the only one, the same condition decides the exit code of the whole command.
    EXPECT_TRUE(Has(bench.out.str(), R"({"event":"refused","path":")" + busy.path + R"(","reason":"busy","exit_code":4)"));
}

TEST(Kt17ctlList, ReadsEveryInstrumentWithTheWindowsPollingTick) {
    CliBench bench;
    auto& valid = bench.plugInstrument();
    // Four instruments cover the cases of the state column: valid, broken off, an unknown value,
    // and one that cannot be read because another program holds it.
    auto& brokenOff = bench.plugInstrument();
    brokenOff.instrument->setCell(cellFirmwareState, kFirmwareUpdating);
    // Chosen just below 3600 so that the way of rounding shows: the expected output is 3599, the
    // fraction cut off, and the low-battery note goes with it.
    brokenOff.instrument->batteryRaw = 3405;  // 3599.9 mV
    brokenOff.instrument->setCell(cellCalibration, 0x00);
    auto& other = bench.plugInstrument();
    other.instrument->setCell(cellFirmwareState, 0x42);
    const auto& busy = bench.plugInstrument({.heldElsewhere = true});
    // Made on an instrument of its own, so the comparison below does not depend on anything the
    // listed ones received.
    const Frames tick = FramesOfOneWindowTick();

    ASSERT_EQ(bench.run({"list"}), ToInt(ExitCode::Success)) << bench.everything();
    const auto lines = bench.outLines();
    // The busy instrument takes a line too, so a listing has as many lines as there are
    // instruments, and exit code Success even so.
    ASSERT_EQ(lines.size(), 4u) << bench.out.str();
    EXPECT_EQ(lines[0], valid.path + "  серийный номер " + valid.serial +
                            "  прошивка: действительна  версия F1.19  батарея 4017мВ  калибровка: да");
    EXPECT_EQ(lines[1], brokenOff.path + "  серийный номер " + brokenOff.serial +
                            "  прошивка: обновление прервано (0x88)  версия F1.19  батарея 3599мВ (Зарядите батарею)"
                            "  калибровка: нет");
    EXPECT_TRUE(Has(lines[2], "прошивка: другое значение (0x42)"));
    EXPECT_TRUE(Has(lines[3], "Прибор " + busy.path + " занят другой программой"));
    // Equality of the whole frame list means that list sends one tick and nothing besides, neither
    // extra reads nor writes.
    for (const auto* plugged : {&valid, &brokenOff, &other}) {
        EXPECT_EQ(plugged->instrument->received(), tick) << plugged->path;
    }
    EXPECT_TRUE(busy.instrument->received().empty());

    CliBench json;
    // The same instrument on a new bench keeps its state, calibration and serial number, but its
    // path is given anew, which is why the expected line uses the path from json. The state 136 is
    // 0x88 in decimal.
    json.plugInstrument(brokenOff.instrument);
    ASSERT_EQ(json.run({"list", "--json"}), ToInt(ExitCode::Success));
    EXPECT_EQ(json.outLines().at(0),
              R"({"event":"instrument","path":")" + json.plugged[0].path + R"(","serial":")" + brokenOff.serial +
                  R"(","state":"update_broken_off","state_value":136,"version":"F1.19","battery_mv":3599,)"
                  R"("battery_low":true,"calibrated":false,"status_line":"Перезагрузите прошивку F1.19"})");
}

TEST(Kt17ctlStatus, FindsItsInstrumentBySerialInEitherCaseOrByPath) {
    CliBench bench;
    const auto& first = bench.plugInstrument();
    const auto& second = bench.plugInstrument();
    std::string lower = second.serial;
    // The detour through unsigned char is required: std::tolower is undefined for negative values
    // other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ASSERT_EQ(bench.run({"status", "--device", lower}), ToInt(ExitCode::Success)) << bench.everything();
    EXPECT_TRUE(Has(bench.out.str(), "Прибор " + second.path + "\n  Серийный номер: " + second.serial));
    // The first instrument may have been asked for its serial number during the search, but it
    // must not appear in the answer.
    EXPECT_FALSE(Has(bench.out.str(), first.path));

    // Forget the traffic of the search by serial number, or the check at the end would see frames
    // from the first run. The output is not cleared, so below only the presence of the JSON line
    // is tested.
    first.instrument->clearReceived();
    second.instrument->clearReceived();
    ASSERT_EQ(bench.run({"status", "--json", "--device=" + first.path}), ToInt(ExitCode::Success));
    EXPECT_TRUE(Has(bench.out.str(), R"({"event":"status","path":")" + first.path));
    EXPECT_TRUE(second.instrument->received().empty());  // named by its path: no other is asked
}

// Hands each line kt17ctl writes to a callback, as it is written.
class LineTap final : public std::streambuf {
public:
    // Called from within the tool's own write, so whatever it does, such as unplugging or raising
    // the interrupt, takes effect before the tool gets to its next step.
    std::function<void(const std::string&)> onLine;
    std::vector<std::string> lines;

private:
    // The class sets up no put area, so each character written to the stream ends up here, one at
    // a time.
    int overflow(int c) override {
        // A call with eof brings no character; any value other than eof reports success, while
        // returning eof would put the stream into a failed state.
        if (c == traits_type::eof()) return 0;
        if (c != '\n') {
            current_.push_back(static_cast<char>(c));
            return c;
        }
        lines.push_back(current_);
        // Cleared before the callback runs, so the next line starts empty whatever the callback
        // does.
        current_.clear();
        if (onLine) onLine(lines.back());
        return c;
    }
    // The line collected so far; text without a closing newline stays here and does not reach
    // lines.
    std::string current_;
};

TEST(Kt17ctlStatus, WatchTellsEveryTickTheUnplugAndTheReplugUntilCtrlC) {
    CliBench bench;
    LineTap tap;
    std::ostream out(&tap);
    CliEnvironment environment = bench.environment;
    // A reference member cannot be re-seated: a copy of the environment with its own stream.
    CliEnvironment watched{.backend = environment.backend, .pause = environment.pause, .out = out,
                           .err = environment.err, .interrupt = environment.interrupt, .image = environment.image};
    // Set again because the constructor of the bench shortened only its own environment, and the
    // aggregate above starts from the defaults for the fields it does not name.
    watched.watchInterval = std::chrono::milliseconds(1);
    // A shared_ptr of its own, so the very same instrument can be plugged in again after the
    // unplug.
    auto instrument = bench.plugInstrument().instrument;
    int ticks = 0;
    bool replugged = false;
    tap.onLine = [&](const std::string& line) {
        // Drives the session by its own output: the third status line pulls the plug, the
        // unplugged event puts the instrument back, and the first status after that raises the
        // interrupt. A tick count above three does no further harm, as the comparison is for
        // exactly three.
        if (Has(line, R"("event":"status")") && ++ticks == 3 && !replugged) bench.unplug(bench.plugged[0]);
        if (Has(line, R"("event":"unplugged")")) {
            replugged = true;
            bench.plugInstrument(instrument);
        }
        if (replugged && Has(line, R"("event":"status")")) bench.interrupt.raise();
    };
    // Runs RunKt17ctl directly, because bench.run would use the bench's environment and its string
    // stream. Ending a watch by interrupt is a Success, unlike an interrupted update, which ends
    // with 130.
    ASSERT_EQ(RunKt17ctl({"status", "--watch", "--json"}, watched), ToInt(ExitCode::Success));
    std::vector<std::string> events;
    // Cut at the first comma, which leaves only the event name: paths and readings play no part in
    // the comparison of the order.
    for (const auto& line : tap.lines) events.push_back(line.substr(0, line.find(",")));
    const std::vector<std::string> expected = {
        R"({"event":"connected")", R"({"event":"status")", R"({"event":"status")", R"({"event":"status")",
        R"({"event":"unplugged")", R"({"event":"connected")", R"({"event":"status")"};
    EXPECT_EQ(events, expected);
    // Read afresh after the replug: the serial number is asked again.
    EXPECT_TRUE(Has(tap.lines.back(), R"("serial":")" + bench.plugged[0].serial));
}

TEST(Kt17ctlVersion, TellsTheImagesDigestAndWhetherItIsTheTestImage) {
    CliBench bench;
    // Nothing is plugged in: the version answer comes from the image alone.
    ASSERT_EQ(bench.run({"--version", "--json"}), ToInt(ExitCode::Success));
    EXPECT_TRUE(Has(bench.out.str(), R"("image_size":106496,"image_synthetic":)" +
                                         std::string(bench.environment.imageIsSynthetic ? "true" : "false")));
    CliBench human;
    ASSERT_EQ(human.run({"--version"}), ToInt(ExitCode::Success));
    EXPECT_TRUE(Has(human.out.str(), "Образ прошивки: SHA-256 "));
}

}  // namespace
}  // namespace kt17::cli::test

namespace kt17::cli::test {
namespace {

// Each session writes the service record as the window does, with kt17ctl
// as the program, and history reads it back.
TEST(Kt17ctlHistory, AllOverTwoInstrumentsLeavesTwoAttemptsThatHistoryShows) {
    // Declared before the benches, so it outlives the records that are kept in its place.
    kt17::test::ScratchPlace scratch;
    CliBench bench;
    // The bench's constructor sets no record; a test that wants one has to assign it before the
    // run.
    bench.environment.record = HistoryFile(scratch.place());
    bench.plugInstrument();
    bench.plugInstrument();
    bench.plugged[1].instrument->onBlockWritten([&bench](int blocks) {
        // Unplugged while the thousandth block is still being handled, so the tool does not get to
        // count it: the record below says 999 blocks.
        if (blocks == 1000) bench.unplug(bench.plugged[1]);
    });
    ASSERT_EQ(bench.run({"update", "--all"}), ToInt(ExitCode::SomeOfAllFailed)) << bench.everything();
    EXPECT_TRUE(bench.err.str().empty()) << bench.err.str();

    CliBench reader;
    // A separate bench without instruments, whose record is opened on the same place: what history
    // shows can only have come from the file.
    reader.environment.record = HistoryFile(scratch.place());
    ASSERT_EQ(reader.run({"history", "--json"}), ToInt(ExitCode::Success)) << reader.everything();
    const auto lines = reader.outLines();
    ASSERT_EQ(lines.size(), 2u) << reader.out.str();
    for (const std::size_t i : {0u, 1u}) {
        const auto& serial = bench.plugged[i].serial;
        // Looked up by serial number and not by position, since two sessions that run at once
        // promise no order of their records.
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return Has(l, serial); });
        ASSERT_NE(line, lines.end()) << serial;
        EXPECT_TRUE(Has(*line, R"("program":"kt17ctl")"));
        // The state is 1 in both records, even though the second instrument was left marked as
        // updating: it is the state read before the update began.
        EXPECT_TRUE(Has(*line, R"("firmware_state":1,"firmware_version":"F1.19")"));
        EXPECT_TRUE(Has(*line, i == 0 ? R"("outcome":"success","reason":null,"blocks_written":6656)"
                                      : R"("outcome":"removed","reason":null,"blocks_written":999)"))
            << *line;
    }

    CliBench one;
    one.environment.record = HistoryFile(scratch.place());
    ASSERT_EQ(one.run({"history", "--serial", bench.plugged[0].serial}), ToInt(ExitCode::Success));
    EXPECT_TRUE(Has(one.out.str(), "kt17ctl"));
    // The other serial number must be absent; that the attempt is in the file at all was shown by
    // the unfiltered reading above.
    EXPECT_FALSE(Has(one.out.str(), bench.plugged[1].serial));
    // A word is refused where a date in the form 2026-01-01 is taken, and the refusal counts as a
    // usage error, not as an empty history.
    EXPECT_EQ(one.run({"history", "--since", "yesterday"}), ToInt(ExitCode::UsageError));
}

}  // namespace
}  // namespace kt17::cli::test

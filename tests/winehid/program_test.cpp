/*
 * Runs the Windows updater under wine and judges it from two sides: what its windows show, and
 * what the emulated instrument recorded. Each test first starts a session, which brings up the
 * window driver and, if asked, plugs the instrument and waits for its listing; only then is the
 * updater started. From there ToolView reads and clicks the windows, while frames, cell writes and
 * block counts come from the rig's instrument. runUpdate presses B1 and notes the block count at
 * that moment, which expectWholeUpdateHeld later subtracts. Most scenarios end by closing the main
 * window and expecting exit code 0.
 */
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/command_set.h"
#include "tests/winehid/tool_view.h"
#include "tests/winehid/wine_rig.h"

namespace kt17::winehid {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kCaption = "Прошивка версии F1.19 для квирон КТ-17";
const std::string kConnected = "Квирон КТ-17 подключен";
const std::string kDisconnected = "Квирон КТ-17 отключен";
const std::string kValidFirmware = "Текущая версия прошивки F1.19";
const std::string kUpdateUnderWay = "Перезагрузите прошивку F1.19";
const std::string kUpdating = "Обновление прошивки";
// The space at the end belongs to the text: labels and boxes are compared whole, so trimming it
// here would make the comparisons fail. The same holds for kWrongSum.
const std::string kNoDevice = "Подключите устройство ";
const std::string kErased = "Очистка успешно";
const std::string kWritten = "Прошивка успешно";
const std::string kWrongSum = "Сбой записи 1 ";
const std::string kReadFailed = "Сбой чтения";
const std::string kBlockFailed = "Ошибка протокола 68";
const std::string kSecondCopy = "Вы пытаетесь запустить программу повторно";
const std::string kProgramName = "C:/kt17/kt17-updater.exe";
const std::string kSerialText = "21436587A9CBED0F10325476";  // the simulated instrument's serial
// The progress bar counts 16 per block, so its maximum is 6656 * 16 = 106496.
constexpr int kBlocks = 6656;

// The unmodified tool under wine, its HID path through wine's HID bus to the
// emulated instrument; its windows read and clicked through the Win32 API.
class WineProgram : public ::testing::Test {
protected:
    // A skip returns from SetUp at once and the test body does not run, so a body may rely on rig
    // being set.
    void SetUp() override {
        WineStage& stage = WineStage::get();
        if (!stage.setup) GTEST_SKIP() << stage.skipReason;
        if (stage.setup->updaterExe.empty()) {
            GTEST_SKIP() << "the Windows build " << stage.setup->windowsBuild << " has no app/kt17-updater.exe";
        }
        rig = std::make_unique<WineRig>(stage);
    }

    // The update scenarios need a tool that will write: one built with an image file.
    bool imageBuild() { return !rig->image().empty(); }

    // The session begins with the window driver; the tool starts once wine's
    // HID bus lists what is plugged.
    void startSession(bool withInstrument) {
        if (withInstrument) rig->plugInstrument();
        driver = rig->startAgent(rig->setup().windowDriverExe);
        ASSERT_TRUE(driver->ready()) << "the window driver did not start under wine";
        view = std::make_unique<ToolView>(*driver);
        if (!withInstrument) return;
        // The probe serves only to see the instrument listed. It is told to quit before this
        // method returns, so it is gone from the session's work by the time a caller starts the
        // updater.
        auto probe = rig->startHidProbe();
        ASSERT_TRUE(probe->ready());
        ASSERT_TRUE(rig->waitForListing(*probe, 0xFF4D, true)) << "wine's HID bus never listed the instrument";
        probe->quit();
    }

    // Leaves the tool idle and polling, with valid firmware shown and B1 ready to press, which is
    // the state the instrument scenarios start from.
    void startWithInstrument() {
        startSession(true);
        updater = rig->startUpdater();
        ASSERT_TRUE(waitForTool([](const ToolWindow& t) { return t.label1 == kValidFirmware && t.b1Enabled; }))
            << "the tool never showed the instrument: " << describe();
    }

    // Polls fresh snapshots of the window until done accepts one. A missing main window counts as
    // not yet, so this can be called before the tool has drawn anything.
    std::optional<ToolWindow> waitForTool(const std::function<bool(const ToolWindow&)>& done,
                                          std::chrono::milliseconds limit = 60s) {
        std::optional<ToolWindow> seen;
        WaitUntil(
            [&] {
                seen = view->tool();
                return seen && done(*seen);
            },
            limit);
        // done is asked once more about the last snapshot, which tells success from a timeout. It
        // must therefore bear being called again after it has said yes.
        return seen && done(*seen) ? seen : std::nullopt;
    }

    // Streamed into assertions, this runs only when one fails, so the text shows the window at the
    // failure and not at the last poll.
    std::string describe() {
        const auto tool = view->tool();
        if (!tool) return "no main window";
        std::string text = "caption \"" + tool->window.title + "\", Label1 \"" + tool->label1 + "\", B1 " +
                           (tool->b1Enabled ? "enabled" : "disabled") + ", log:";
        for (const auto& line : view->logLines(*tool)) text += " \"" + line + "\"";
        return text;
    }

    // An empty result means either an empty list box or no single main window; callers check for
    // it before they use back().
    std::vector<std::string> log() {
        const auto tool = view->tool();
        return tool ? view->logLines(*tool) : std::vector<std::string>{};
    }

    std::uint8_t firmwareState() {
        return rig->instrument.with([](const sim::SimInstrument& d) { return d.cell(cellFirmwareState); });
    }
    int blocksWritten() {
        return rig->instrument.with([](const sim::SimInstrument& d) { return d.blocksWritten(); });
    }
    // Taken before an action, this count serves as the starting index for codesFrom, which then
    // gives only the frames that came later.
    std::size_t framesReceived() {
        return rig->instrument.with([](const sim::SimInstrument& d) { return d.received().size(); });
    }
    // The codes of the frames received from index from on.
    std::vector<std::uint8_t> codesFrom(std::size_t from) {
        return rig->instrument.with([&](const sim::SimInstrument& d) {
            std::vector<std::uint8_t> codes;
            // The command code is byte 24 of a received frame.
            for (std::size_t i = from; i < d.received().size(); ++i) codes.push_back(d.received()[i][24]);
            return codes;
        });
    }
    // Looks for the write itself instead of reading the cell: an update may start with the cell
    // already at 1, and a plain read would then report it finished at once. Writes before index
    // writesBefore belong to earlier activity.
    bool finalStateWritten(std::size_t writesBefore) {
        return rig->instrument.with([&](const sim::SimInstrument& d) {
            const auto& writes = d.cellWrites();
            for (std::size_t i = writesBefore; i < writes.size(); ++i) {
                if (writes[i] == std::pair<std::uint16_t, std::uint8_t>{cellFirmwareState, 1}) return true;
            }
            return false;
        });
    }

    // Presses B1 and waits until the update has marked the firmware valid;
    // meanwhile calls between. The wall time from the press.
    std::optional<std::chrono::milliseconds> runUpdate(const std::function<void()>& between = [] {}) {
        // Nothing is pressed unless the tool is there with B1 enabled. That case and a timeout
        // both give nullopt.
        const auto tool = view->tool();
        if (!tool || !tool->b1Enabled) return std::nullopt;
        // Both counts are taken before the click, so that no write or block of the new update can
        // slip in ahead of them.
        const std::size_t writesBefore =
            rig->instrument.with([](const sim::SimInstrument& d) { return d.cellWrites().size(); });
        blocksAtPress = blocksWritten();
        const auto began = Clock::now();
        view->click(tool->b1);
        const bool done = WaitUntil(
            [&] {
                // Called on every poll, on the test's own thread and before the check, so between
                // must be short and must remember for itself what it has already done.
                between();
                return finalStateWritten(writesBefore);
            },
            300s);
        if (!done) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    }

    static void PrintUpdateTime(const char* what, std::chrono::milliseconds elapsed) {
        // The average spreads the whole time, erase and final steps included, over the blocks:
        // 66560 ms would print as 10.00 ms per block.
        std::printf("[winehid] whole update through wine (%s): %lld ms (%.2f ms per block)\n", what,
                    static_cast<long long>(elapsed.count()), static_cast<double>(elapsed.count()) / kBlocks);
        // Flushed at once so that the figure is not left in the buffer if a later step hangs or
        // crashes.
        std::fflush(stdout);
    }

    void expectWholeUpdateHeld(const std::vector<std::string>& expectedLog) {
        // runUpdate returns as soon as the instrument has the final state written, which can be
        // before the tool adds its last log line. Hence the wait before the log is compared whole.
        ASSERT_TRUE(WaitUntil([&] { return !log().empty() && log().back() == kWritten; }, 10s)) << describe();
        EXPECT_EQ(log(), expectedLog);
        EXPECT_TRUE(rig->flashEqualsImage());
        EXPECT_EQ(firmwareState(), 1);
        // The instrument's count runs on across updates. If 3000 blocks stood there from a
        // broken-off update, the end count must be 9656, and 9656 - 3000 = 6656.
        EXPECT_EQ(blocksWritten() - blocksAtPress, kBlocks);
        EXPECT_TRUE(view->boxes().empty());
        // Polling takes over again and shows the new state.
        EXPECT_TRUE(waitForTool([](const ToolWindow& t) { return t.label1 == kValidFirmware && t.b1Enabled; }))
            << describe();
    }

    // False also when the program is still running after 30 s or was ended by a signal.
    static bool ExitedWithZero(test::ChildProcess& program) {
        const auto status = program.wait(30s);
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    // Closes through the window and not by killing the process, so the tool's own shutdown is what
    // yields the exit code. Exactly one main window must be open.
    void closeAndExpectExitZero() {
        const auto tool = view->tool();
        ASSERT_TRUE(tool.has_value());
        view->close(tool->window.handle);
        EXPECT_TRUE(ExitedWithZero(*updater));
    }

    // Members are destroyed from the last to the first: the updater goes before the view, the view
    // before the driver it refers to, and the rig that started them goes last. Keep this order
    // when adding members.
    std::unique_ptr<WineRig> rig;
    std::unique_ptr<WineAgent> driver;
    std::unique_ptr<ToolView> view;
    std::unique_ptr<test::ChildProcess> updater;
    int blocksAtPress = 0;  // the instrument's count when B1 was last pressed by runUpdate
};

TEST_F(WineProgram, InstrumentPresentAtStartIsAnnouncedAndPolled) {
    startWithInstrument();
    const auto tool = view->tool();
    ASSERT_TRUE(tool.has_value());
    EXPECT_EQ(tool->window.title, kCaption);
    EXPECT_EQ(tool->e1, kSerialText);
    EXPECT_EQ(log(), std::vector<std::string>{kConnected});
    // The first tick of a connection reads the serial number; the next does not.
    ASSERT_TRUE(WaitUntil([&] { return framesReceived() >= 11; }, 10s));
    // The first tick accounts for six frames and the second for five, eleven in all. Polling goes
    // on meanwhile, so anything beyond those is cut off; the wait above ensures that at least
    // eleven are there.
    const auto codes = codesFrom(0);
    EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.begin() + 11),
              (std::vector<std::uint8_t>{cmdReadCells, cmdReadBattery, cmdWriteNumber, cmdReadSerial, cmdReadVersion,
                                         cmdReadCells, cmdReadCells, cmdReadBattery, cmdWriteNumber, cmdReadVersion,
                                         cmdReadCells}));
    closeAndExpectExitZero();
}

// Updates that must run to the end, with what happens meanwhile.
struct UpdateCase {
    // Becomes part of the test's name, so it must be unique among the cases and free of spaces and
    // punctuation.
    const char* name;
    bool otherDeviceComesAndGoes;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UpdateCase; otherwise a failure would show the row as raw bytes.
void PrintTo(const UpdateCase& row, std::ostream* out) { *out << row.name; }

class WineProgramUpdate : public WineProgram, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(WineProgramUpdate, WritesTheWholeImage) {
    // The other device arrives and leaves well inside the 6656 blocks, so about 2000 blocks are
    // written while it is plugged in.
    constexpr int kPlugOtherAfterBlock = 1500;
    constexpr int kUnplugOtherAfterBlock = 3500;
    if (!imageBuild()) GTEST_SKIP() << "the tool carries the synthetic image and writes nothing";
    startWithInstrument();
    const UpdateCase& row = GetParam();
    // Atomic because the instrument may report a block from another thread while the test thread
    // reads the number.
    std::atomic<int> reached{0};
    rig->instrument.with([&](sim::SimInstrument& device) { device.onBlockWritten([&](int blocks) { reached = blocks; }); });
    bool otherIn = false;
    bool otherOut = false;
    // Stays at -1 if the unplug step is not reached, so a skipped reading cannot pass for zero
    // transfers.
    int otherTransfers = -1;
    const auto elapsed = runUpdate([&] {
        if (!row.otherDeviceComesAndGoes) return;
        // Polling sees only some of the counts, so the thresholds are tested with >=; the flags
        // make each step happen once.
        if (!otherIn && reached >= kPlugOtherAfterBlock) {
            rig->plugOther();
            otherIn = true;
        }
        if (otherIn && !otherOut && reached >= kUnplugOtherAfterBlock) {
            // Read while the device is still plugged in, ahead of the unplug on the next line.
            otherTransfers = rig->testbed.transfers(rig->otherNode());
            rig->unplugOther();
            otherOut = true;
        }
    });
    // The callback refers to the local reached, while the instrument lives on in the rig. It is
    // removed before the assertion below can leave the test.
    rig->instrument.with([](sim::SimInstrument& device) { device.onBlockWritten({}); });
    ASSERT_TRUE(elapsed.has_value()) << "the update did not finish: " << describe();
    PrintUpdateTime(row.name, *elapsed);
    if (row.otherDeviceComesAndGoes) {
        EXPECT_TRUE(otherIn && otherOut);
        EXPECT_EQ(otherTransfers, 0);  // the tool never talked to it
        // The other device's arrival is expected to add a kConnected line, but its removal no
        // kDisconnected one.
        expectWholeUpdateHeld({kErased, kConnected, kWritten});
    } else {
        // The kConnected line from the start is absent: pressing B1 is expected to begin with an
        // emptied log.
        expectWholeUpdateHeld({kErased, kWritten});
    }
    closeAndExpectExitZero();
}

INSTANTIATE_TEST_SUITE_P(Updates, WineProgramUpdate,
                         ::testing::Values(UpdateCase{"Faultless", false}, UpdateCase{"AnotherDeviceComesAndGoes", true}),
                         [](const ::testing::TestParamInfo<UpdateCase>& row) { return std::string(row.param.name); });

TEST_F(WineProgram, UnplugMidUpdateThenReplugAndUpdateAgain) {
    constexpr int kUnplugAfterBlock = 3000;
    if (!imageBuild()) GTEST_SKIP() << "the tool carries the synthetic image and writes nothing";
    startWithInstrument();
    std::atomic<int> reached{0};
    rig->instrument.with([&](sim::SimInstrument& device) { device.onBlockWritten([&](int blocks) { reached = blocks; }); });
    auto tool = view->tool();
    ASSERT_TRUE(tool.has_value());
    // Clicked directly, since runUpdate would wait for an end that this update is not going to
    // reach.
    view->click(tool->b1);
    ASSERT_TRUE(WaitUntil([&] { return reached >= kUnplugAfterBlock; }, 120s)) << describe();
    rig->unplugInstrument();
    // Read after the unplug, so blocks written between the threshold and the unplug are included.
    // The later comparison then shows that none was added.
    const int blocksAtUnplug = blocksWritten();

    // The system tells the tool some milliseconds after the device went; a
    // block tick that falls in between fails its transfers and then its
    // sum test, and that tick's box is open when the removal is handled.
    std::vector<Box> boxes;
    tool = waitForTool(
        [&](const ToolWindow& t) {
            // The boxes are read before the click, so a poll that dismisses one still answers no,
            // and a later poll has to find none left. A box with any other text is not clicked and
            // makes the wait time out.
            boxes = view->boxes();
            for (const Box& box : boxes) {
                if (box.text == kWrongSum) view->click(box.okButton);
            }
            return t.label1 == kNoDevice && boxes.empty();
        },
        30s);
    ASSERT_TRUE(tool.has_value()) << describe();
    const auto lines = log();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines.front(), kErased);
    int disconnected = 0;
    // Failure lines may stand before or after the disconnect line, depending on when the tick
    // fell, so their order is left open. Only the first line and the single kDisconnected are
    // fixed.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        disconnected += lines[i] == kDisconnected ? 1 : 0;
        if (lines[i] != kDisconnected) {
            EXPECT_TRUE(lines[i] == kReadFailed || lines[i] == kBlockFailed) << lines[i];
        }
    }
    EXPECT_EQ(disconnected, 1);
    std::string shown;
    for (const auto& line : lines) shown += " | " + line;
    std::printf("[winehid] the log after the unplug:%s\n", shown.c_str());
    EXPECT_EQ(view->progress(*tool).first, 0);
    EXPECT_FALSE(tool->b1Enabled);
    EXPECT_EQ(blocksWritten(), blocksAtUnplug);
    // The broken-off update leaves the cell at 0x88, which is why the tool shows kUpdateUnderWay
    // after the replug.
    EXPECT_EQ(firmwareState(), 0x88);
    EXPECT_FALSE(rig->flashEqualsImage());

    // Plugged in again: found, polled, and no block goes to it unasked.
    const std::size_t framesAtReplug = framesReceived();
    rig->instrument.with([](sim::SimInstrument& device) { device.onBlockWritten({}); });
    rig->plugInstrument();
    // Every later scan still reports the old object removed and empties E1;
    // the next tick shows the serial number again.
    tool = waitForTool(
        [](const ToolWindow& t) { return t.label1 == kUpdateUnderWay && t.b1Enabled && t.e1 == kSerialText; });
    ASSERT_TRUE(tool.has_value()) << describe();
    EXPECT_EQ(tool->window.title, kCaption);
    EXPECT_EQ(log().back(), kConnected);
    for (const auto code : codesFrom(framesAtReplug)) EXPECT_NE(code, cmdWriteBlock);

    const auto elapsed = runUpdate();
    ASSERT_TRUE(elapsed.has_value()) << "the second update did not finish: " << describe();
    PrintUpdateTime("after a replug", *elapsed);
    expectWholeUpdateHeld({kErased, kWritten});
    closeAndExpectExitZero();
}

TEST_F(WineProgram, AWrongSumStopsTheUpdateWithAnOwnerlessBox) {
    constexpr int kGoodBlocks = 2000;
    if (!imageBuild()) GTEST_SKIP() << "the tool carries the synthetic image and writes nothing";
    startWithInstrument();
    rig->instrument.with([&](sim::SimInstrument& device) {
        device.onBlockWritten([&device](int blocks) {
            // The first 2000 blocks are answered properly and the answer to block 2001 is spoiled.
            // That block arrives as a frame but does not count as written, hence the two different
            // numbers below.
            if (blocks == kGoodBlocks) device.answerWrongSum(1);
        });
    });
    auto tool = view->tool();
    ASSERT_TRUE(tool.has_value());
    view->click(tool->b1);

    std::vector<Box> boxes;
    // The assignment inside the condition keeps the very boxes that ended the wait for the checks
    // that follow.
    ASSERT_TRUE(WaitUntil([&] { return !(boxes = view->boxes()).empty(); }, 120s)) << describe();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, kWrongSum);
    EXPECT_EQ(boxes[0].window.title, "");
    EXPECT_EQ(boxes[0].window.owner, "0");
    const auto blockFrames = [&] {
        int count = 0;
        for (const auto code : codesFrom(0)) count += code == cmdWriteBlock ? 1 : 0;
        return count;
    };
    EXPECT_EQ(blocksWritten(), kGoodBlocks);
    EXPECT_EQ(blockFrames(), kGoodBlocks + 1);  // the damaged one, then nothing
    tool = view->tool();
    ASSERT_TRUE(tool.has_value());
    // The bar includes the failed block: 2001 * 16 = 32016 of 106496.
    EXPECT_EQ(view->progress(*tool), (std::pair<long, long>{(kGoodBlocks + 1) * 16L, kBlocks * 16L}));

    view->click(boxes[0].okButton);
    ASSERT_TRUE(WaitUntil([&] { return view->boxes().empty(); }, 10s));
    // A tool that carried on after the box closed would send its next block within this second,
    // and the frame count below would give it away.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(blockFrames(), kGoodBlocks + 1);
    tool = view->tool();
    ASSERT_TRUE(tool.has_value());
    EXPECT_FALSE(tool->b1Enabled);
    EXPECT_EQ(tool->label1, kUpdating);  // halted: no polling rewrites it
    EXPECT_EQ(log(), std::vector<std::string>{kErased});
    closeAndExpectExitZero();
}

TEST_F(WineProgram, ASecondCopyShowsItsBoxAndEndsWithZero) {
    startSession(false);
    updater = rig->startUpdater();
    // The first copy must have its window up before the second starts, so that it is settled which
    // of them is the repeated one.
    ASSERT_TRUE(WaitUntil([&] { return view->mainWindows().size() == 1; }, 60s));

    auto second = rig->startUpdater();
    std::vector<Box> boxes;
    ASSERT_TRUE(WaitUntil([&] { return !(boxes = view->boxes()).empty(); }, 60s));
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].window.title, kProgramName);
    EXPECT_EQ(boxes[0].text, kSecondCopy);
    // The second copy must not open a main window beside its box. Were there two, tool() would
    // give nothing and the closing step would fail.
    EXPECT_EQ(view->mainWindows().size(), 1U);

    view->click(boxes[0].okButton);
    EXPECT_TRUE(ExitedWithZero(*second));
    EXPECT_TRUE(updater->running());
    EXPECT_EQ(view->mainWindows().size(), 1U);
    closeAndExpectExitZero();
}

}  // namespace
}  // namespace kt17::winehid

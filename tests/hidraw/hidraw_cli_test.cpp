// kt17ctl over the emulated hidraw nodes, through the real hidraw backend:
// the window and kt17ctl, in either order, never talk to one instrument at
// once (whichever comes second leaves it alone and says so); two
// instruments updated at once, one of them pulled out midway.

#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "cli/cli_environment.h"
#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/interrupt.h"
#include "device/command_set.h"
#include "device/linux/hid_backend.h"
#include "device/thread_sleep_pause.h"
#include "firmware/firmware_image.h"
#include "tests/hidraw/hidraw_testbed.h"
#include "tests/hidraw/hidraw_window_rig.h"
#include "tests/hidraw/locked_instrument.h"
#include "tests/support/qt_test_app.h"

namespace kt17::hidraw {
namespace {

using namespace std::chrono_literals;

const std::string kValidFirmware = "Текущая версия прошивки F1.19";
const std::string kConnected = "Квирон КТ-17 подключен";
const std::string kCannotRead = "Ошибка протокола 71";

// What kt17ctl prints, written from its thread and read from the test's.
class SharedText final : public std::streambuf {
public:
    std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    int lines() const { return lines_.load(); }

private:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        const std::lock_guard lock(mutex_);
        text_.push_back(static_cast<char>(c));
        if (c == '\n') ++lines_;
        return c;
    }
    mutable std::mutex mutex_;
    std::string text_;
    std::atomic<int> lines_{0};
};

// kt17ctl as a second program beside the window: a backend of its own over
// the same emulated nodes.
struct Kt17ctl {
    NativeHidBackend backend;
    ThreadSleepPause pause;
    cli::Interrupt interrupt;
    SharedText outText;
    SharedText errText;
    std::ostream out{&outText};
    std::ostream err{&errText};
    cli::CliEnvironment environment{.backend = backend,
                                    .pause = pause,
                                    .out = out,
                                    .err = err,
                                    .interrupt = interrupt,
                                    .image = FirmwareImage()};

    int run(std::vector<std::string> arguments) { return cli::RunKt17ctl(arguments, environment); }
    std::string everything() const { return outText.text() + errText.text(); }
};

class WindowAndKt17ctl : public ::testing::Test {
protected:
    HidrawWindowRig rig_;
};

TEST_F(WindowAndKt17ctl, Kt17ctlComingSecondLeavesTheWindowsInstrumentAloneWithTheBusyCode) {
    rig_.plugInstrument();
    rig_.start();
    ASSERT_TRUE(rig_.waitForStatus(kValidFirmware)) << rig_.label1();

    Kt17ctl second;
    EXPECT_EQ(second.run({"update"}), cli::ToInt(cli::ExitCode::InstrumentBusy)) << second.everything();
    EXPECT_NE(second.everything().find("занят другой программой"), std::string::npos) << second.everything();
    EXPECT_EQ(second.run({"list"}), cli::ToInt(cli::ExitCode::InstrumentBusy)) << second.everything();

    // The window goes on as before, and its instrument was never touched.
    EXPECT_EQ(rig_.instrument.with([](const sim::SimInstrument& d) { return d.erases(); }), 0);
    const int ticks = rig_.logCount(kCannotRead);
    rig_.waitUntil([] { return false; }, 1200ms);
    EXPECT_EQ(rig_.label1(), kValidFirmware);
    EXPECT_EQ(rig_.logCount(kCannotRead), ticks);
}

TEST_F(WindowAndKt17ctl, TheWindowComingSecondCannotReadTheInstrumentUntilKt17ctlLetsItGo) {
    rig_.plugInstrument();
    Kt17ctl first;
    first.environment.watchInterval = 100ms;
    std::atomic<int> code{-1};
    std::thread watching([&] { code = first.run({"status", "--watch", "--json"}); });
    // Watching: the instrument is kt17ctl's.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (first.outText.text().find(R"("event":"status")") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_NE(first.outText.text().find(R"("event":"status")"), std::string::npos) << first.everything();

    rig_.start();
    // Announced, as for any instrument it finds, but not opened: every tick
    // fails to read it, as for an instrument it cannot open.
    EXPECT_TRUE(rig_.waitUntil([&] { return rig_.logHas(kConnected) && rig_.logCount(kCannotRead) >= 2; }, 30s))
        << ::testing::PrintToString(rig_.logLines());
    EXPECT_NE(rig_.label1(), kValidFirmware);
    EXPECT_FALSE(rig_.form().B1().isEnabled());

    first.interrupt.raise();
    watching.join();
    EXPECT_EQ(code.load(), cli::ToInt(cli::ExitCode::Success)) << first.everything();
    // Given back: the window's next ticks read it.
    EXPECT_TRUE(rig_.waitForStatus(kValidFirmware)) << rig_.label1();
    EXPECT_TRUE(rig_.form().B1().isEnabled());
}

// The bench's rig: two instruments on their own hidraw nodes, updated at
// once by update --all; one is pulled out midway (its "remove" uevents and
// its node gone, as the kernel does it) while the other goes on to the end.
class TwoInstrumentsAtOnce : public ::testing::Test {
protected:
    LockedInstrument pulled_;
    LockedInstrument kept_;
    HidrawTestbed testbed_;
};

TEST_F(TwoInstrumentsAtOnce, OneUnpluggedMidwayTheOtherCompletesWithTheImage) {
    constexpr int kPullAfterBlock = 2000;
    pulled_.with([](sim::SimInstrument& d) { d.serial[11] = 0x01; });
    kept_.with([](sim::SimInstrument& d) { d.serial[11] = 0x02; });
    const int pulledNode = testbed_.plug(pulled_);
    testbed_.plug(kept_);

    // The hook runs inside a transfer on umockdev's worker: the plug is
    // pulled from the test's own thread.
    std::mutex mutex;
    std::condition_variable reached;
    bool pull = false;
    pulled_.with([&](sim::SimInstrument& d) {
        d.onBlockWritten([&](int blocks) {
            if (blocks != kPullAfterBlock) return;
            const std::lock_guard lock(mutex);
            pull = true;
            reached.notify_all();
        });
    });
    Kt17ctl bench;
    std::atomic<int> code{-1};
    std::thread updating([&] { code = bench.run({"update", "--all", "--json"}); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(reached.wait_for(lock, 120s, [&] { return pull; })) << bench.everything();
    }
    testbed_.unplug(pulledNode);
    updating.join();

    const std::string out = bench.outText.text();
    EXPECT_EQ(code.load(), cli::ToInt(cli::ExitCode::SomeOfAllFailed)) << bench.everything();
    EXPECT_NE(out.find(R"("path":"/dev/hidraw0","outcome":"removed")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("path":"/dev/hidraw1","outcome":"success")"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"event":"summary","instruments":2,"succeeded":1,"exit_code":11})"), std::string::npos);
    kept_.with([](const sim::SimInstrument& d) {
        const auto image = FirmwareImage();
        const auto flash = d.flash().subspan(static_cast<std::size_t>(kFirstAddress), image.size());
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), image.begin(), image.end()));
        EXPECT_EQ(d.cell(cellFirmwareState), kFirmwareValid);
    });
    pulled_.with([&](const sim::SimInstrument& d) {
        EXPECT_GE(d.blocksWritten(), kPullAfterBlock);
        EXPECT_LT(d.blocksWritten(), 6656);
        EXPECT_EQ(d.cell(cellFirmwareState), kFirmwareUpdating);  // updatable, never marked valid
    });
}

}  // namespace
}  // namespace kt17::hidraw

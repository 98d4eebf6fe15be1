// The program as shipped: the kt17-updater binary, started and used from
// outside through a real X server, the way a user meets it.
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/linux/single_instance.h"
#include "device/command_set.h"
#include "device/report_buffers.h"
#include "tests/program/program_rig.h"
#include "tests/support/xwd_screenshot.h"

namespace kt17::program {
namespace {

using namespace std::chrono_literals;
using Window = test::XClient::Window;

// Places in the window's client area (its fixed layout).
constexpr int kB1X = 190, kB1Y = 26;
constexpr int kButton1X = 484, kButton1Y = 283;
// The log's first lines: the box, centred on the screen like the window,
// covers the middle of the log.
constexpr test::XRect kLogTop{385, 9, 196, 60};

bool IsStrongRed(std::uint32_t pixel) {
    const auto red = (pixel >> 16) & 0xFF;
    const auto green = (pixel >> 8) & 0xFF;
    const auto blue = pixel & 0xFF;
    return red > 180 && green < 90 && blue < 90;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Polls what the screen shows until done() or the time is up.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ShippedProgram : public ::testing::Test {
protected:
    // A box as the window system sees it: a window of its own that no window
    // owns and that blocks none.
    void expectOwnerlessAndNotModal(Window box) {
        EXPECT_FALSE(rig.x.hasProperty(box, "WM_TRANSIENT_FOR"));
        EXPECT_FALSE(Contains(rig.x.atoms(box, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
    }

    // The window's look once painting has settled: two captures in a row
    // 100 ms apart that are the same.
    test::XImageCopy settledLook(Window window) {
        test::XImageCopy last = rig.x.capture(window);
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(100ms);
            test::XImageCopy now = rig.x.capture(window);
            if (now.pixels == last.pixels && !now.uniform()) return now;
            last = std::move(now);
        }
        return last;
    }

    ProgramRig rig;
};

// The layout is in pixels: whatever scaling the session asks Qt for, the
// window's client area keeps its size.
TEST_F(ShippedProgram, OpensItsWindowUnscaledWithTheStartupCaptionAndEndsWithStatusZero) {
    auto tool = rig.start({}, {"QT_ENABLE_HIGHDPI_SCALING=1", "QT_SCALE_FACTOR=2", "QT_SCREEN_SCALE_FACTORS=2",
                               "QT_AUTO_SCREEN_SCALE_FACTOR=1", "QT_FONT_DPI=192"});
    const auto window = rig.waitForMainWindow(tool->pid());
    ASSERT_TRUE(window);
    const test::XRect place = rig.x.geometry(*window);
    EXPECT_EQ(place.width, 592);
    EXPECT_EQ(place.height, 299);
    EXPECT_EQ(rig.x.text(*window, "_NET_WM_NAME"), kStartupCaption);

    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*tool));
}

// Qt's own command-line options are not the tool's: none of them may change
// the window (mirror it, restyle it from a file, rename it) or the platform.
TEST_F(ShippedProgram, TakesNoneOfQtsCommandLineOptions) {
    auto plain = rig.start();
    const auto plainWindow = rig.waitForMainWindow(plain->pid());
    ASSERT_TRUE(plainWindow);
    const test::XImageCopy plainLook = settledLook(*plainWindow);
    rig.x.askToClose(*plainWindow);
    ASSERT_TRUE(ProgramRig::endsWithStatusZero(*plain));

    const std::string styleSheet = rig.scratch.file("red.qss");
    std::ofstream(styleSheet) << "* { background-color: rgb(255, 0, 0); color: rgb(255, 0, 0); }\n";
    auto optioned = rig.start({"-platform", "offscreen", "-reverse", "-stylesheet", styleSheet, "-name", "qtoption",
                               "-title", "qtoption", "-geometry", "100x100+0+0"});
    // Still on the X server (not offscreen), and looking the same.
    const auto window = rig.waitForMainWindow(optioned->pid());
    ASSERT_TRUE(window);
    const test::XImageCopy look = settledLook(*window);
    EXPECT_FALSE(Contains(rig.x.windowClass(*window), "qtoption"));
    EXPECT_EQ(rig.x.text(*window, "_NET_WM_NAME"), kStartupCaption);
    EXPECT_EQ(look.count(&IsStrongRed), 0) << "the style sheet was read";
    ASSERT_EQ(look.width, plainLook.width);
    ASSERT_EQ(look.height, plainLook.height);
    EXPECT_TRUE(look.pixels == plainLook.pixels) << "the window looks different with Qt's options";

    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*optioned));
}

// The first copy takes the lock before any window: it holds it once its
// window is there, and ends the companion program while the window is made.
TEST_F(ShippedProgram, HoldsTheLockAndEndsTheCompanionProgramAsItsWindowIsCreated) {
    auto companion = rig.startCompanion();
    ASSERT_TRUE(companion->running());
    auto tool = rig.start();
    const auto window = rig.waitForMainWindow(tool->pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(AcquireInstanceLockIn(rig.lockDirectory(), ProgramRig::instanceName()).lock, nullptr)
        << "the window is up without the lock";
    EXPECT_TRUE(ProgramRig::killedWithin(*companion, 10s));
    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*tool));
    // The lock is free again.
    EXPECT_NE(AcquireInstanceLockIn(rig.lockDirectory(), ProgramRig::instanceName()).lock, nullptr);
}

// While a copy holds the lock (here the test, which holds it as a running
// copy does) a second copy shows its box and never its window, leaves the
// companion program alone, and ends with 0 once the box is dismissed. Once
// the lock is free, the next start opens the window.
TEST_F(ShippedProgram, ASecondCopyShowsOnlyItsBoxEndsNothingAndExitsWithZero) {
    auto held = AcquireInstanceLockIn(rig.lockDirectory(), ProgramRig::instanceName()).lock;
    ASSERT_NE(held, nullptr);
    auto companion = rig.startCompanion();
    auto second = rig.start();
    const auto box = rig.x.waitForWindow(second->pid(), 20s);
    ASSERT_TRUE(box);
    EXPECT_EQ(rig.x.text(*box, "_NET_WM_NAME"), ProgramRig::instanceName());
    expectOwnerlessAndNotModal(*box);
    std::this_thread::sleep_for(500ms);  // time enough for a window it should not open
    EXPECT_EQ(rig.x.everMappedBy(second->pid()), std::vector<Window>{*box});
    EXPECT_TRUE(companion->running());

    rig.x.pressKey(*box, XK_Return);  // OK has the focus
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*second));
    EXPECT_EQ(rig.x.everMappedBy(second->pid()), std::vector<Window>{*box});
    EXPECT_TRUE(companion->running());

    held.reset();
    auto next = rig.start();
    const auto window = rig.waitForMainWindow(next->pid());
    ASSERT_TRUE(window);
    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*next));
}

// Whatever environment a copy is started with (its runtime directory unset
// or elsewhere, another home, other XDG homes), it meets the running copy's
// lock: one window, and for each of the others the second copy's box.
TEST_F(ShippedProgram, CopiesStartedUnderDifferentEnvironmentsOpenOneWindow) {
    auto first = rig.start();
    const auto window = rig.waitForMainWindow(first->pid());
    ASSERT_TRUE(window);
    const std::string elsewhere = rig.scratch.subdir("elsewhere");
    ::chmod(elsewhere.c_str(), 0700);
    const std::vector<std::vector<std::string>> environments{
        {"XDG_RUNTIME_DIR"},
        {"XDG_RUNTIME_DIR=" + elsewhere, "HOME=" + elsewhere},
        {"HOME", "XDG_STATE_HOME=" + elsewhere, "XDG_CACHE_HOME=" + elsewhere},
    };
    for (const auto& environment : environments) {
        SCOPED_TRACE(environment.front());
        auto other = rig.start({}, environment);
        const auto box = rig.x.waitForWindow(other->pid(), 20s);
        ASSERT_TRUE(box);
        EXPECT_EQ(rig.x.text(*box, "_NET_WM_NAME"), ProgramRig::instanceName()) << "not the second copy's box";
        // Looked at while the box still stands: a window gone is not seen.
        EXPECT_EQ(rig.x.everMappedBy(other->pid()), std::vector<Window>{*box});
        rig.x.pressKey(*box, XK_Return);
        EXPECT_TRUE(ProgramRig::endsWithStatusZero(*other));
    }
    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*first));
}

// Whether this process may start others as another user (root, and not
// root of a user namespace that maps no other uid).
bool CanRunAs(uid_t user) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::setgid(user) == 0 && ::setuid(user) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With nowhere private for its lock (a user with no runtime directory and
// no home in the password database) the program says so in a box of its
// own, not the second copy's (whose short text makes a narrower box), opens
// no window, leaves the user's companion program alone and ends with 0 once
// the box is dismissed.
TEST_F(ShippedProgram, NoPrivatePlaceForTheLockShowsABoxOfItsOwnAndNoWindow) {
    constexpr uid_t kHomeless = 61090;  // no account: no home
    if (!CanRunAs(kHomeless)) GTEST_SKIP() << "needs root to start the tool as a user without a home";
    test::XRect secondCopyBox{};
    {
        auto held = AcquireInstanceLockIn(rig.lockDirectory(), ProgramRig::instanceName()).lock;
        ASSERT_NE(held, nullptr);
        auto second = rig.start();
        const auto box = rig.x.waitForWindow(second->pid(), 20s);
        ASSERT_TRUE(box);
        secondCopyBox = rig.x.geometry(*box);
        rig.x.pressKey(*box, XK_Return);
        ASSERT_TRUE(ProgramRig::endsWithStatusZero(*second));
    }
    auto companion = rig.startCompanion(kHomeless);
    auto stranded = rig.start({}, {}, kHomeless);
    const auto box = rig.x.waitForWindow(stranded->pid(), 20s);
    ASSERT_TRUE(box);
    EXPECT_EQ(rig.x.text(*box, "_NET_WM_NAME"), ProgramRig::instanceName());
    EXPECT_GT(rig.x.geometry(*box).width, secondCopyBox.width) << "the second copy's box again";
    std::this_thread::sleep_for(500ms);  // time enough for a window it should not open
    EXPECT_EQ(rig.x.everMappedBy(stranded->pid()), std::vector<Window>{*box});
    EXPECT_TRUE(companion->running());
    rig.x.pressKey(*box, XK_Return);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*stranded));
}

// This build carries the synthetic image, so the real tool refuses to
// update a real instrument. Its box has an empty caption and an error icon,
// belongs to no window and blocks none: the log can still be cleared, and
// closing the window ends the program, box and all, with status 0.
TEST_F(ShippedProgram, RefusesTheTestImageInABoxThatLeavesTheWindowUsable) {
    rig.plugInstrument();
    auto tool = rig.start();
    const auto window = rig.waitForMainWindow(tool->pid());
    ASSERT_TRUE(window);
    ASSERT_TRUE(rig.waitForCaption(*window, kInstrumentCaption));

    // B1 is enabled by the first status tick; press it until it answers.
    std::optional<Window> box;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!box && std::chrono::steady_clock::now() < deadline) {
        rig.x.click(*window, kB1X, kB1Y);
        box = rig.waitForOtherWindow(tool->pid(), *window, 300ms);
    }
    ASSERT_TRUE(box) << "no box after pressing the update button";

    EXPECT_EQ(rig.x.text(*box, "_NET_WM_NAME"), "");
    EXPECT_EQ(rig.x.text(*box, "WM_NAME"), "");
    expectOwnerlessAndNotModal(*box);
    EXPECT_TRUE(waitUntil([&] { return rig.x.capture(*box).count(&IsStrongRed) > 20; })) << "no error icon";
    const bool erased = rig.instrument.with([](sim::SimInstrument& instrument) {
        return std::any_of(instrument.received().begin(), instrument.received().end(), [](const auto& frame) {
            return frame[report::Code] == cmdErasePages || frame[report::Code] == cmdWriteBlock;
        });
    });
    EXPECT_FALSE(erased) << "the test image reached the instrument";

    // "Очистка экрана" works while the box is open.
    ASSERT_FALSE(rig.x.capture(*window, kLogTop).uniform()) << "the log shows nothing to clear";
    rig.x.click(*window, kButton1X, kButton1Y);
    EXPECT_TRUE(waitUntil([&] { return rig.x.capture(*window, kLogTop).uniform(); }))
        << "the log was not cleared while the box was open";
    EXPECT_TRUE(rig.x.isMapped(*box));

    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*tool));
    EXPECT_TRUE(waitUntil([&] { return !rig.x.isMapped(*box); }));
}

// The update's own box, "Сбой записи 1 ", opened inside the block writer's
// tick, in the demo (the same window and handlers over the simulated
// instrument): closing the window while it is open ends the program with 0,
// the tick that showed it unwinding on the way out.
TEST_F(ShippedProgram, ClosingTheWindowDuringTheUpdatesBoxEndsTheProgram) {
    auto demo = rig.startProgram(KT17_DEMO_PROGRAM, {"--auto", "--fault", "wrong-sum", "--delay-us", "0"});
    const auto window = rig.waitForMainWindow(demo->pid());
    ASSERT_TRUE(window);
    const auto box = rig.waitForOtherWindow(demo->pid(), *window, 60s);
    ASSERT_TRUE(box) << "no box from the wrong sum";
    EXPECT_EQ(rig.x.text(*box, "_NET_WM_NAME"), "");
    expectOwnerlessAndNotModal(*box);
    EXPECT_FALSE(waitUntil([&] { return rig.x.capture(*box).count(&IsStrongRed) > 0; }, 500ms))
        << "the box has an icon";

    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*demo));
    EXPECT_FALSE(rig.x.isMapped(*box));
}

// The update's box stands over the main window (both are centred). What the
// screen shows there, read as the server holds it and as a screenshot tool
// (xwd -root) reads it, must be the box: its text and button, not a black
// or empty rectangle. With a colormap of Qt's own on both windows, xwd
// read the box's place from the main window's covered part: black.
struct ScreenSize {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ScreenSize& size, std::ostream* out) { *out << size.name; }

class BoxOnScreen : public ::testing::TestWithParam<ScreenSize> {
protected:
    BoxOnScreen() : rig(GetParam().width, GetParam().height) {}

    ProgramRig rig;
};

bool IsBlack(std::uint32_t pixel) { return pixel == 0; }

// Drawn, not blank: varied pixels, and no more black than text leaves.
bool ShowsABox(const test::XImageCopy& look) {
    return !look.pixels.empty() && !look.uniform() &&
           look.count(&IsBlack) < static_cast<int>(look.pixels.size()) / 10;
}

TEST_P(BoxOnScreen, TheUpdatesBoxIsSeenOnTheScreenWhereItStands) {
    auto demo = rig.startProgram(KT17_DEMO_PROGRAM, {"--auto", "--fault", "wrong-sum", "--delay-us", "0"});
    const auto window = rig.waitForMainWindow(demo->pid());
    ASSERT_TRUE(window);
    const auto box = rig.waitForOtherWindow(demo->pid(), *window, 60s);
    ASSERT_TRUE(box) << "no box from the wrong sum";
    const auto painted = [&] { return ShowsABox(rig.x.capture(*box)); };
    ASSERT_TRUE(waitUntil(painted, 10s)) << "the box never painted itself";
    const test::XRect place = rig.x.geometry(*box);

    EXPECT_TRUE(waitUntil([&] { return ShowsABox(rig.x.captureScreen(place)); }))
        << "the screen does not show the box";
    std::optional<test::XImageCopy> screenshot;
    EXPECT_TRUE(waitUntil([&] {
        screenshot = test::XwdScreenshot(rig.server.display(), place);
        return screenshot && ShowsABox(*screenshot);
    })) << (screenshot ? "xwd -root shows the box's place " + std::to_string(screenshot->count(&IsBlack)) + " of " +
                             std::to_string(screenshot->pixels.size()) + " pixels black"
                       : std::string("xwd -root could not be read (is x11-apps installed?)"));

    rig.x.askToClose(*window);
    EXPECT_TRUE(ProgramRig::endsWithStatusZero(*demo));
}

INSTANTIATE_TEST_SUITE_P(Screens, BoxOnScreen,
                         ::testing::Values(ScreenSize{"W1280H800", 1280, 800}, ScreenSize{"W1280H1024", 1280, 1024}),
                         [](const auto& entry) { return std::string(entry.param.name); });

}  // namespace
}  // namespace kt17::program

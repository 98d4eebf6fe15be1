// kt17ctl and the window send an instrument the same frames: list the same
// as the window's first polling tick, update the same as the window's update
// from its options read to its valid mark, every byte, left-overs included.

#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>
#include <vector>

#include "cli/exit_code.h"
#include "device/command_set.h"
#include "device/report_buffers.h"
#include "tests/cli/cli_bench.h"
#include "tests/e2e/window_rig.h"

namespace kt17::cli::test {
namespace {

using Frames = std::vector<sim::SimInstrument::Frame>;

bool IsCode(const sim::SimInstrument::Frame& frame, std::uint8_t code) { return frame[report::Code] == code; }

// From the options read to the last cell write (the valid mark) inclusive.
Frames UpdateFrames(const Frames& frames) {
    const auto first = std::find_if(frames.begin(), frames.end(),
                                    [](const auto& frame) { return IsCode(frame, cmdReadOptions); });
    const auto last = std::find_if(frames.rbegin(), frames.rend(),
                                   [](const auto& frame) { return IsCode(frame, cmdWriteCells); });
    if (first == frames.end() || last == frames.rend()) return {};
    return Frames(first, last.base());
}

TEST(Kt17ctlFrames, ListSendsWhatTheWindowsFirstTickSends) {
    kt17::test::WindowRig window;
    window.plugInstrument();
    ASSERT_TRUE(window.waitUntil([&] { return window.form().B1().isEnabled(); }));

    CliBench bench;
    const auto& plugged = bench.plugInstrument();
    ASSERT_EQ(bench.run({"list"}), ToInt(ExitCode::Success)) << bench.everything();
    const Frames& listed = plugged.instrument->received();
    const Frames& windowFrames = window.instrument->received();
    ASSERT_GE(windowFrames.size(), listed.size());
    EXPECT_EQ(Frames(windowFrames.begin(), windowFrames.begin() + static_cast<long>(listed.size())), listed);
}

TEST(Kt17ctlFrames, UpdateSendsWhatTheWindowsUpdateSends) {
    kt17::test::WindowRig window;
    window.plugInstrument();
    ASSERT_TRUE(window.waitUntil([&] { return window.form().B1().isEnabled(); }));
    window.form().B1().click();
    ASSERT_TRUE(window.waitUntil([&] { return !window.updateRunning() && window.form().Timer1().enabled(); }));
    ASSERT_TRUE(window.flashEqualsImage());
    const Frames windowUpdate = UpdateFrames(window.instrument->received());

    CliBench bench;
    const auto& plugged = bench.plugInstrument();
    ASSERT_EQ(bench.run({"update"}), ToInt(ExitCode::Success)) << bench.everything();
    const Frames cliUpdate = UpdateFrames(plugged.instrument->received());

    ASSERT_GT(windowUpdate.size(), 6656u);
    EXPECT_EQ(cliUpdate.size(), windowUpdate.size());
    EXPECT_TRUE(cliUpdate == windowUpdate);
}

}  // namespace
}  // namespace kt17::cli::test

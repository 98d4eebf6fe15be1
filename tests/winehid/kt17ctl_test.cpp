// kt17ctl.exe unmodified under wine, its HID path through wine's HID bus to
// the emulated instrument: list shows the instrument as it is, update writes
// the image and marks it valid, each with exit code 0.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/command_set.h"
#include "tests/winehid/wine_rig.h"

namespace kt17::winehid {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kSerialText = "21436587A9CBED0F10325476";  // the simulated instrument's serial

// What one run of kt17ctl.exe printed, and how it ended.
struct CtlRun {
    std::optional<int> exitCode;  // nothing: it did not end in time, or not by exiting
    std::vector<std::string> lines;
    std::chrono::milliseconds took{};

    std::string text() const {
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }
    // The lines holding every one of parts.
    std::vector<std::string> having(std::initializer_list<std::string> parts) const {
        std::vector<std::string> found;
        for (const auto& line : lines) {
            bool all = true;
            for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
            if (all) found.push_back(line);
        }
        return found;
    }
};

class WineKt17ctl : public ::testing::Test {
protected:
    void SetUp() override {
        WineStage& stage = WineStage::get();
        if (!stage.setup) GTEST_SKIP() << stage.skipReason;
        if (stage.setup->kt17ctlExe.empty()) {
            GTEST_SKIP() << "the Windows build " << stage.setup->windowsBuild << " has no cli/kt17ctl.exe";
        }
        rig = std::make_unique<WineRig>(stage);
    }

    // The session begins with the HID probe, which keeps it while kt17ctl
    // runs; kt17ctl starts once wine's HID bus lists the instrument.
    void startSession() {
        rig->plugInstrument();
        probe = rig->startHidProbe();
        ASSERT_TRUE(probe->ready()) << "the HID probe did not start under wine";
        ASSERT_TRUE(rig->waitForListing(*probe, 0xFF4D, true)) << "wine's HID bus never listed the instrument";
    }

    CtlRun run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
        CtlRun result;
        const auto began = Clock::now();
        auto program = StartInWine(rig->setup(), rig->prefix(), rig->display(), WinePrefix::kKt17ctlWindowsPath,
                                   arguments);
        program->closeInput();
        const auto deadline = began + limit;
        while (Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const auto line = program->readLine(left);
            if (!line) break;
            result.lines.push_back(*line);
        }
        const auto status = program->wait(std::max(std::chrono::milliseconds(1000),
                                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline - Clock::now())));
        if (status && WIFEXITED(*status)) result.exitCode = WEXITSTATUS(*status);
        result.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        return result;
    }

    std::uint8_t firmwareState() {
        return rig->instrument.with([](const sim::SimInstrument& d) { return d.cell(cellFirmwareState); });
    }
    int blocksWritten() {
        return rig->instrument.with([](const sim::SimInstrument& d) { return d.blocksWritten(); });
    }

    void TearDown() override {
        if (probe) probe->quit();
    }

    std::unique_ptr<WineRig> rig;
    std::unique_ptr<WineAgent> probe;
};

TEST_F(WineKt17ctl, ListShowsTheInstrumentAndUpdateWritesTheImage) {
    if (rig->image().empty()) GTEST_SKIP() << "kt17ctl.exe carries the synthetic image and refuses to update";
    // An instrument whose last update was broken off, the bench's usual case.
    rig->instrument.with([](sim::SimInstrument& d) { d.setCell(cellFirmwareState, kFirmwareUpdating); });
    startSession();

    const CtlRun listed = run({"list", "--json"}, 60s);
    EXPECT_EQ(listed.exitCode, 0) << listed.text();
    ASSERT_EQ(listed.lines.size(), 1U) << listed.text();
    EXPECT_EQ(listed.having({R"("event":"instrument")", R"("serial":")" + kSerialText + "\"",
                             R"("state":"update_broken_off","state_value":136,"version":"F1.19")",
                             R"("battery_mv":)", R"("calibrated":true)"})
                  .size(),
              1U)
        << listed.text();
    // The human form: Russian, as UTF-8 through the pipe.
    const CtlRun shown = run({"list"}, 60s);
    EXPECT_EQ(shown.exitCode, 0) << shown.text();
    EXPECT_EQ(shown.having({"серийный номер " + kSerialText, "прошивка: обновление прервано (0x88)", "версия F1.19"})
                  .size(),
              1U)
        << shown.text();

    const CtlRun updated = run({"update", "--json"}, 400s);
    std::printf("[winehid] kt17ctl.exe update through wine: %lld ms (%.2f ms per block)\n",
                static_cast<long long>(updated.took.count()), static_cast<double>(updated.took.count()) / 6656);
    std::fflush(stdout);
    EXPECT_EQ(updated.exitCode, 0) << updated.text();
    EXPECT_EQ(updated.having({R"("event":"start")", R"("state":"update_broken_off")"}).size(), 1U) << updated.text();
    EXPECT_EQ(updated.having({R"("event":"end")", R"("outcome":"success","reason":null,"exit_code":0,"blocks":6656)"})
                  .size(),
              1U)
        << updated.text();
    EXPECT_EQ(updated.having({R"("event":"status")", R"("state":"valid","state_value":1)"}).size(), 1U)
        << updated.text();
    EXPECT_TRUE(rig->flashEqualsImage());
    EXPECT_EQ(firmwareState(), kFirmwareValid);
    EXPECT_EQ(blocksWritten(), 6656);

    // Given back: a list after the update reads it valid.
    const CtlRun after = run({"list", "--json"}, 60s);
    EXPECT_EQ(after.exitCode, 0) << after.text();
    EXPECT_EQ(after.having({R"("serial":")" + kSerialText + "\"", R"("state":"valid")"}).size(), 1U) << after.text();
}

}  // namespace
}  // namespace kt17::winehid

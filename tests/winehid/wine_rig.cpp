/*
 * Gives test scenarios one shared X server and wine prefix, and each scenario its own emulated
 * devices and wine session. WineStage::get builds the shared part on first use and keeps the
 * outcome, good or bad, until release. A WineRig only borrows that stage, so it must go before
 * release. Waiting for a device to appear or vanish means polling the probe's listing through
 * WaitUntil.
 */
#include "tests/winehid/wine_rig.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

namespace kt17::winehid {
namespace {

std::unique_ptr<WineStage>& StageHolder() {
    static std::unique_ptr<WineStage> stage;
    return stage;
}

// The X server and the prefix go when the last scenario has run, not with
// the program's statics.
class StageRelease final : public ::testing::Environment {
public:
    void TearDown() override { WineStage::release(); }
};
[[maybe_unused]] ::testing::Environment* const kStageRelease =
    ::testing::AddGlobalTestEnvironment(new StageRelease);

// Pads with zeros and uses capitals, because the result is compared as text with a field of the
// probe's listing: 0x1A2 becomes "01A2".
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

}  // namespace

// The stage enters the holder before the steps that can fail, so a failed attempt is kept too:
// later calls return it with setup empty and the reason in skipReason, and try nothing again.
WineStage& WineStage::get() {
    auto& stage = StageHolder();
    if (stage) return *stage;
    stage = std::make_unique<WineStage>();
    // A write to an agent that ended must fail, not end the rig.
    std::signal(SIGPIPE, SIG_IGN);
    stage->setup = WineSetup::find(stage->skipReason);
    if (!stage->setup) return *stage;
    stage->display = std::make_unique<XvfbDisplay>();
    if (stage->display->name().empty()) {
        stage->skipReason = "Xvfb did not start";
        stage->setup.reset();
        return *stage;
    }
    const auto began = std::chrono::steady_clock::now();
    stage->prefix = std::make_unique<WinePrefix>(*stage->setup, stage->display->name());
    if (!stage->prefix->ready()) {
        stage->skipReason = "the wine prefix could not be made";
        stage->setup.reset();
        return *stage;
    }
    // A failed install does not clear setup, so the scenarios still run instead of being skipped.
    const char* programs = stage->setup->installerExe.empty() ? "copied (the build makes no installer)"
                           : stage->prefix->installed()       ? "installed by the build's installer"
                                                              : "NOT installed: the build's installer failed";
    std::printf("[winehid] wine prefix made in %lld ms, the programs %s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - began)
                                           .count()),
                programs);
    return *stage;
}

// Members go in reverse order of declaration, so the prefix ends its wine session while the X
// server still runs.
void WineStage::release() { StageHolder().reset(); }

WineRig::WineRig(WineStage& stage) : stage_(stage) {}

WineRig::~WineRig() {
    // Everything in the session goes before the devices it may still hold.
    if (stage_.prefix) stage_.prefix->endSession();
}

int WineRig::plugInstrument() {
    instrumentNode_ = testbed.plug(instrument);
    return instrumentNode_;
}

void WineRig::unplugInstrument() {
    testbed.unplug(instrumentNode_);
    instrumentNode_ = -1;
}

int WineRig::plugOther() {
    otherNode_ = testbed.plug(other, hidraw::EmulatedDeviceProfile::otherKeyboard());
    return otherNode_;
}

void WineRig::unplugOther() {
    testbed.unplug(otherNode_);
    otherNode_ = -1;
}

std::unique_ptr<WineAgent> WineRig::startAgent(const std::string& program) {
    return std::make_unique<WineAgent>(setup(), prefix(), display(), program);
}

std::unique_ptr<test::ChildProcess> WineRig::startUpdater() {
    return StartInWine(setup(), prefix(), display(), WinePrefix::kUpdaterWindowsPath);
}

// Reads the file at the first call and keeps the bytes. While image_ is empty, a named file is
// read again at the next call.
const std::vector<std::uint8_t>& WineRig::image() {
    if (image_.empty() && !setup().imageFile.empty()) {
        std::ifstream file(setup().imageFile, std::ios::binary);
        image_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return image_;
}

bool WineRig::flashEqualsImage() {
    const auto& expected = image();
    return !expected.empty() && instrument.with([&](const sim::SimInstrument& device) {
        // The image is compared with the flash from 0x6000 to its end, so a shorter image does not
        // match even if its bytes agree.
        const auto flash = device.flash().subspan(0x6000);
        return flash.size() == expected.size() && std::equal(flash.begin(), flash.end(), expected.begin());
    });
}

bool WineRig::waitForListing(WineAgent& probe, std::uint16_t vendorId, bool listed,
                             std::chrono::milliseconds limit) {
    const std::string vendor = Hex4(vendorId);
    return WaitUntil(
        [&] {
            bool found = false;
            for (const auto& line : probe.askList("list")) {
                const auto fields = Fields(line);
                // One matching line is enough; a listing without lines counts as not listed.
                if (fields.size() >= 3 && fields[2] == vendor) found = true;
            }
            return found == listed;
        },
        limit);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The check comes before the clock, so done runs at least once even with a zero limit. With a
    // limit of 50 ms and an instant check it runs at about 0, 20, 40 and 60 ms, then gives up.
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kt17::winehid

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/hidraw/hidraw_testbed.h"
#include "tests/hidraw/locked_instrument.h"
#include "tests/winehid/wine_agent.h"
#include "tests/winehid/wine_setup.h"

namespace kt17::winehid {

// What every scenario shares and only one suite run makes: the X server and
// the wine prefix. Made by the first scenario that asks; when the Windows
// build is missing, why is in skipReason and every scenario skips.
struct WineStage {
    std::optional<WineSetup> setup;
    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<WinePrefix> prefix;
    std::string skipReason;

    static WineStage& get();
    static void release();
};

// One scenario: emulated hidraw devices served from simulated instruments
// by this process, and a fresh wine session started as this process's child
// (so wine's HID bus reads exactly these devices), ended with the rig.
class WineRig {
public:

    explicit WineRig(WineStage& stage);
    ~WineRig();
    WineRig(const WineRig&) = delete;
    WineRig& operator=(const WineRig&) = delete;

    // Declared first: the testbed refers to them until it goes.
    hidraw::LockedInstrument instrument;
    hidraw::LockedInstrument other;
    hidraw::HidrawTestbed testbed;

    int plugInstrument();
    void unplugInstrument();
    int plugOther();
    void unplugOther();
    int instrumentNode() const { return instrumentNode_; }
    int otherNode() const { return otherNode_; }

    std::unique_ptr<WineAgent> startAgent(const std::string& program);
    std::unique_ptr<WineAgent> startHidProbe() { return startAgent(stage_.setup->hidProbeExe); }
    // Listed by wine's HID bus: waits until the probe lists a device of
    // that vendor, or stops listing one.
    bool waitForListing(WineAgent& probe, std::uint16_t vendorId, bool listed,
                        std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The tool, from its copy in the prefix; the first program started in
    // a session starts the session.
    std::unique_ptr<test::ChildProcess> startUpdater();
    // The raw image the tool carries; empty for a build with the synthetic one.
    const std::vector<std::uint8_t>& image();
    bool flashEqualsImage();

    const WineSetup& setup() const { return *stage_.setup; }
    const WinePrefix& prefix() const { return *stage_.prefix; }
    const std::string& display() const { return stage_.display->name(); }

private:
    WineStage& stage_;
    std::vector<std::uint8_t> image_;
    int instrumentNode_ = -1;
    int otherNode_ = -1;
};

// Polls done every few milliseconds until it holds or the limit passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace kt17::winehid

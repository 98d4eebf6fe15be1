#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/controlled_device.h"
#include "device/discovery.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "firmware/firmware_image.h"
#include "firmware/update_sequence.h"
#include "sim/direct_device.h"
#include "sim/sim_instrument.h"
#include "tests/support/protocol_stack.h"
#include "tests/support/recording_view.h"

namespace kt17::test {

using Frame = sim::SimInstrument::Frame;

// The wire between the tool and the simulated instrument. Every report
// passes through unchanged unless a test acts at a chosen report (pulls the
// plug, scripts a fault on the instrument) or alters an answer as a faulty
// instrument would.
class ScriptedLine : public sim::SimPeripheral {
public:
    explicit ScriptedLine(sim::SimInstrument& instrument) : instrument_(instrument) {}

    // Sees each report before the instrument does; false loses the report.
    std::function<bool(const Frame&)> beforeSet;
    // May change each answer (all 25 bytes) on its way back.
    std::function<void(std::span<std::uint8_t>)> editAnswer;

    int featureReportLength() const override { return instrument_.featureReportLength(); }
    bool onSetFeature(std::span<const std::uint8_t> report) override;
    int onGetFeature(std::span<std::uint8_t> report) override;

private:
    sim::SimInstrument& instrument_;
};

// The controller's device list as discovery enumerates it.
class DeviceList : public HidControllerOps {
public:
    std::vector<ControlledDevice*> devices;
    HidControllerEvents* events = nullptr;
    void Enumerate() override;
};

// One instrument plugged in and found by the real discovery handlers, the
// real exchange and cells, and the update, with the composition's hook from
// discovery to the update in place. Timers are ticked by hand.
struct UpdateRig : ProtocolStack {
    explicit UpdateRig(std::span<const std::uint8_t> image = FirmwareImage(), UpdateObserver* observer = nullptr);

    // Ticks Timer2, or else Timer3, until neither is enabled. beforeTick, if
    // set, runs before every tick, as other events between ticks would.
    void runTimers();
    // The instrument pulled out, as the controller reports it: the removal
    // of the device, then the scan's closing device change.
    void pullOut();
    // The scan that follows another HID device's arrival: drops the
    // instrument and finds it again.
    void rescan();

    std::vector<Frame> sent(std::uint8_t code) const;
    std::vector<std::uint8_t> stateCellWrites() const;
    std::span<const std::uint8_t> applicationFlash() const;
    bool flashHoldsBootUnchanged() const;
    int ticks2 = 0;
    int ticks3 = 0;

    sim::SimInstrument instrument;
    ScriptedLine line{instrument};
    sim::DirectDevice device{line};
    UpdateSequence update;
    DeviceList controller;
    Discovery discovery{link, view, controller};
    std::function<void()> beforeTick;
};

// Lines of the log, for readable failure messages.
std::vector<std::string> lines(std::initializer_list<const char*> texts);

}  // namespace kt17::test

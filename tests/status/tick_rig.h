#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "sim/direct_device.h"
#include "sim/sim_instrument.h"
#include "sim/sim_peripheral.h"
#include "status/polling_cycle.h"
#include "tests/support/protocol_stack.h"
#include "tests/support/recording_view.h"

namespace kt17::test {

// Passes every report through to the instrument and, after each answered get,
// tells a test how many there have been, so it can pull the instrument away
// between two commands of a tick.
class WatchedPeripheral : public sim::SimPeripheral {
public:
    explicit WatchedPeripheral(sim::SimInstrument& instrument) : instrument_(instrument) {}

    std::function<void(int gets)> afterGet;

    int featureReportLength() const override { return instrument_.featureReportLength(); }
    bool onSetFeature(std::span<const std::uint8_t> report) override;
    int onGetFeature(std::span<std::uint8_t> report) override;

private:
    sim::SimInstrument& instrument_;
    int gets_ = 0;
};

// One instrument, plugged in and active, behind the real exchange and cells,
// with a window that records what the tick shows.
struct TickRig : ProtocolStack {
    sim::SimInstrument instrument;
    WatchedPeripheral peripheral{instrument};
    sim::DirectDevice device{peripheral};
    PollingCycle cycle{link, buffers, exchange, cells, view};

    TickRig();

    // What was on screen before the tick, so a test sees what the tick left alone.
    void showEarlierState();
    void setCalibration(std::uint8_t low, std::uint8_t high);
    // Makes the serial read of the coming tick answer Status 1 (its 4th exchange).
    void answerSerialWithStatusOne();
    // The tick's gets after which the next exchange finds no active device.
    void unplugAfterGet(int gets);

    std::vector<sim::SimInstrument::Frame> framesWithCode(std::uint8_t code) const;
    std::vector<std::uint8_t> codesReceived() const;
};

}  // namespace kt17::test

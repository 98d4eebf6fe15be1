#pragma once

#include <string>
#include <vector>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "sim/direct_device.h"
#include "sim/sim_instrument.h"
#include "tests/protocol/flaky_link.h"
#include "tests/support/protocol_stack.h"
#include "tests/support/recording_view.h"

namespace kt17::test {

// The exchange and the cell operations wired to one simulated instrument
// behind a link that can drop transfers, with a log, a pause and boxes that
// record.
struct ExchangeRig : ProtocolStack {
    sim::SimInstrument instrument;
    FlakyLink line{instrument};
    sim::DirectDevice device{line};

    ExchangeRig() { link.ActiveDevice = &device; }

    int transfers() const { return device.sets() + device.gets(); }
    const std::vector<std::string>& log() const { return view.log; }
};

}  // namespace kt17::test

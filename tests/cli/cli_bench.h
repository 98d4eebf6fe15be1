#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/interrupt.h"
#include "device/exchange_services.h"
#include "sim/manual_event_loop.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"

namespace kt17::cli::test {

// Sleeps nothing: the simulated instrument needs no time, and sessions on
// several threads may share it.
class NoPause final : public Pause {
public:
    void pause(std::chrono::milliseconds) override {}
};

// A service bench of simulated instruments with kt17ctl's core over it:
// plug instruments in (each with a serial number of its own), script their
// faults, run a command line, read what it printed and what the instruments
// hold.
class CliBench {
public:
    CliBench();

    sim::ManualEventLoop loop;  // takes the backend's change notices; nothing runs them
    sim::SimBackend backend{loop};
    NoPause pause;
    Interrupt interrupt;
    std::ostringstream out;
    std::ostringstream err;
    CliEnvironment environment;

    struct Plugged {
        std::shared_ptr<sim::SimInstrument> instrument;
        sim::SimBackend::Plug plug;
        std::string path;
        std::string serial;  // as the window shows it
    };
    std::deque<Plugged> plugged;  // references to its entries stay good as more are plugged

    // The n-th instrument plugged in has serial bytes ending in n.
    Plugged& plugInstrument(sim::SimPlugOptions options = {});
    // An instrument that was on another bench, as it is.
    Plugged& plugInstrument(std::shared_ptr<sim::SimInstrument> instrument);
    void unplug(const Plugged& instrument) { backend.unplug(instrument.plug); }

    int run(std::vector<std::string> arguments);
    std::vector<std::string> outLines() const;
    std::string everything() const { return out.str() + err.str(); }

    static bool flashEqualsImage(const sim::SimInstrument& instrument);
};

}  // namespace kt17::cli::test

#pragma once

#include <memory>
#include <string>

#include <QTimer>

#include "demo/options.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"
#include "ui/qt/tmform.h"

namespace kt17::demo {

// Sets up the instrument for the fault the demo was asked to show.
void ApplyFault(const std::string& fault, sim::SimInstrument& instrument);

// Stages the session: plugs the instrument in and out, presses the button
// and decides when the run is over.
class Director {
public:
    Director(const DemoOptions& options, TMForm& form, sim::SimBackend& backend,
             std::shared_ptr<sim::SimInstrument> instrument);
    // The instrument outlives the director.
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    bool timedOut() const { return timedOut_; }

private:
    void plug();
    void onBlock(int blocks);
    void unplug();
    bool updateRunning();
    void step();

    const DemoOptions& options_;
    TMForm& form_;
    sim::SimBackend& backend_;
    std::shared_ptr<sim::SimInstrument> instrument_;
    sim::SimBackend::Plug device_{};
    QTimer watch_;
    bool plugged_ = false;
    bool unplugDone_ = false;
    bool replugPending_ = false;
    bool clickedThisConnection_ = false;
    bool timedOut_ = false;
    int updates_ = 0;
    int quietTicks_ = 0;
};

}  // namespace kt17::demo

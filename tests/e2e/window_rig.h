#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app/updater.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"
#include "tests/support/recording_view.h"
#include "ui/qt/tmform.h"
#include "ui/ui_event_loop.h"

namespace kt17::test {

// The real window over the simulated backend, with one simulated instrument
// that the test plugs in and out. Pauses are real sleeps (so the exchange's
// timing is the tool's), boxes are recorded.
class WindowRig {
public:
    // updateLocked: as the real tool runs when it carries the test image.
    // observer: the service record, if any.
    explicit WindowRig(bool updateLocked = false, UpdateObserver* observer = nullptr);
    ~WindowRig();

    UiEventLoop loop;
    sim::SimBackend backend{loop};
    std::shared_ptr<sim::SimInstrument> instrument = std::make_shared<sim::SimInstrument>();
    RecordingBoxes boxes;

    Updater& updater() { return *updater_; }
    TMForm& form() { return *form_; }

    void plugInstrument();
    void unplugInstrument();
    sim::SimBackend::Plug plugOther(std::uint16_t vendorId, std::uint16_t productId);

    // Spins the event loop until done() or the deadline; true when done.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // Spins the event loop for this long.
    void spin(std::chrono::milliseconds duration);

    std::vector<std::string> logLines() const;
    std::string label1() const;
    bool updateRunning();
    bool flashEqualsImage() const;

private:
    class SleepPause final : public Pause {
    public:
        void pause(std::chrono::milliseconds duration) override;
    };
    SleepPause pause_;
    sim::SimBackend::Plug instrumentPlug_{};
    std::unique_ptr<TMForm> form_;
    std::unique_ptr<Updater> updater_;
};

}  // namespace kt17::test

/*
 * Joins the real form and Updater to a simulated backend, so tests can plug, click and read the
 * window's texts. After an action a test runs the Qt event loop through waitUntil() or spin(),
 * which lets timers and queued notifications take effect.
 */
#include "tests/e2e/window_rig.h"

#include <algorithm>
#include <thread>

#include <QLabel>

#include "firmware/firmware_image.h"
#include "tests/support/qt_test_app.h"
#include "ui/qt/log_list.h"
#include "ui/qt/plain_label.h"

namespace kt17::test {

void WindowRig::SleepPause::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

WindowRig::WindowRig(bool updateLocked, UpdateObserver* observer) {
    form_ = std::make_unique<TMForm>();
    updater_ = std::make_unique<Updater>(*form_, loop,
                                         UpdaterEnvironment{backend, backend.hotplug(), pause_, boxes, {},
                                                            FirmwareImage(), updateLocked, observer});
    form().show();
}

WindowRig::~WindowRig() {
    // The updater was built on a reference to the form, so it must go first.
    updater_.reset();
    form_.reset();
    // Queued notifications of the backend die with their context; drain the rest.
    QCoreApplication::processEvents();
}

// Plugs the same instrument object each time, so its flash and cells survive an unplug.
void WindowRig::plugInstrument() { instrumentPlug_ = backend.plug(0xFF4D, 0xF524, instrument); }

void WindowRig::unplugInstrument() { backend.unplug(instrumentPlug_); }

sim::SimBackend::Plug WindowRig::plugOther(std::uint16_t vendorId, std::uint16_t productId) {
    // A separate instrument, so its traffic stays out of what tests read from the main one.
    return backend.plug(vendorId, productId, std::make_shared<sim::SimInstrument>());
}

bool WindowRig::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return ProcessEventsUntil(done, deadline);
}

void WindowRig::spin(std::chrono::milliseconds duration) { ProcessEventsFor(duration); }

std::vector<std::string> WindowRig::logLines() const {
    std::vector<std::string> lines;
    LogList& log = form_->LB();
    for (int i = 0; i < log.count(); ++i) lines.push_back(log.item(i)->text().toStdString());
    return lines;
}

std::string WindowRig::label1() const { return form_->Label1().text().toStdString(); }

// Block writing runs on Timer2 and the finish on Timer3, so either being enabled means the update
// has not ended.
bool WindowRig::updateRunning() { return form().Timer2().enabled() || form().Timer3().enabled(); }

bool WindowRig::flashEqualsImage() const {
    const auto image = FirmwareImage();
    const auto flash = instrument->flash();
    // Compares only the image's length from kFirstAddress on; the flash below it is not looked at.
    return std::equal(image.begin(), image.end(), flash.begin() + kFirstAddress);
}

}  // namespace kt17::test

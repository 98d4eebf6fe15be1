/*
 * Drives the whole tool window over emulated hidraw devices and reads back what a test needs to
 * check. Plugging goes through the testbed, which serves the simulated instrument to the real
 * backend; start() then builds the window and its updater. From there a test presses B1 or waits
 * on a condition while the event loop spins, and afterwards inspects the log, the label or the
 * simulated flash. The accessors that reach the window dereference it unchecked, so start() must
 * come first.
 */
#include "tests/hidraw/hidraw_window_rig.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "device/command_set.h"
#include "firmware/firmware_image.h"
#include "tests/support/qt_test_app.h"
#include "ui/qt/log_list.h"
#include "ui/qt/plain_label.h"

namespace kt17::hidraw {

// The testbed exists before the hot-plug source creates its udev monitor.
HidrawWindowRig::HidrawWindowRig() : hotplug_(makeHotplugSource(backend_)) {}

HidrawWindowRig::~HidrawWindowRig() {
    // The updater was built on *form_, so it goes before the form does.
    updater_.reset();
    form_.reset();
    // Posted actions and queued notifications die with their context; drain the rest.
    QCoreApplication::processEvents();
}

void HidrawWindowRig::start() {
    form_ = std::make_unique<TMForm>();
    updater_ = std::make_unique<Updater>(
        *form_, loop_, UpdaterEnvironment{backend_, *hotplug_.source, pause_, boxes_, {}, FirmwareImage()});
    form().show();
}

int HidrawWindowRig::plugInstrument(const EmulatedDeviceProfile& profile) {
    // Only the latest number is kept: a second plug without an unplug between them loses the
    // first.
    instrumentNode_ = testbed.plug(instrument, profile);
    return instrumentNode_;
}

void HidrawWindowRig::unplugInstrument() {
    testbed.unplug(instrumentNode_);
    instrumentNode_ = -1;
}

int HidrawWindowRig::plugOther() {
    otherNode_ = testbed.plug(other, EmulatedDeviceProfile::otherKeyboard());
    return otherNode_;
}

void HidrawWindowRig::unplugOther() {
    testbed.unplug(otherNode_);
    otherNode_ = -1;
}

void HidrawWindowRig::post(std::function<void()> action) {
    postLoop_.post(std::move(action));
}

bool HidrawWindowRig::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return test::ProcessEventsUntil(done, deadline);
}

std::chrono::milliseconds HidrawWindowRig::runUpdate(std::chrono::milliseconds deadline) {
    QElapsedTimer clock;
    clock.start();
    form().B1().click();
    // The result of the wait is dropped, so on a time-out the elapsed time still comes back;
    // updateRunning() tells the two apart. If the click enables neither timer, this returns almost
    // at once.
    waitUntil([this] { return !updateRunning(); }, deadline);
    return std::chrono::milliseconds(clock.elapsed());
}

bool HidrawWindowRig::waitForStatus(const std::string& label) {
    return waitUntil([&] { return label1() == label && form().B1().isEnabled(); });
}

std::vector<std::string> HidrawWindowRig::logLines() const {
    std::vector<std::string> lines;
    const LogList& log = form_->LB();
    for (int i = 0; i < log.count(); ++i) lines.push_back(log.item(i)->text().toStdString());
    return lines;
}

bool HidrawWindowRig::logHas(const std::string& line) const { return logCount(line) > 0; }

int HidrawWindowRig::logCount(const std::string& line) const {
    // Counts whole-line matches; a line that merely contains the text does not count.
    const auto lines = logLines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::string HidrawWindowRig::label1() const { return form_->Label1().text().toStdString(); }

bool HidrawWindowRig::updateRunning() { return form().Timer2().enabled() || form().Timer3().enabled(); }

bool HidrawWindowRig::flashEqualsImage() {
    return instrument.with([](const sim::SimInstrument& device) {
        const auto image = FirmwareImage();
        // Compares only the image's own length, starting at kFirstAddress; flash outside that
        // range is ignored.
        return std::equal(image.begin(), image.end(), device.flash().begin() + kFirstAddress);
    });
}

std::uint8_t HidrawWindowRig::firmwareState() {
    return instrument.with([](const sim::SimInstrument& device) { return device.cell(cellFirmwareState); });
}

}  // namespace kt17::hidraw

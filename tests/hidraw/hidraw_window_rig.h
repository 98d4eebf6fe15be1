#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>


#include "app/updater.h"
#include "device/hotplug_factory.h"
#include "device/linux/hid_backend.h"
#include "device/thread_sleep_pause.h"
#include "tests/hidraw/hidraw_testbed.h"
#include "tests/hidraw/locked_instrument.h"
#include "tests/support/recording_view.h"
#include "ui/qt/tmform.h"
#include "ui/ui_event_loop.h"

namespace kt17::hidraw {

// The whole tool as it runs for the user (window, real timers, controller,
// handlers, the hidraw backend, the hot-plug source the tool itself picks, real sleeps)
// over emulated hidraw nodes, the instrument among them being the simulated
// one. Boxes are recorded. Plug what should be there at start, then start().
class HidrawWindowRig {
public:

    HidrawWindowRig();
    ~HidrawWindowRig();
    HidrawWindowRig(const HidrawWindowRig&) = delete;
    HidrawWindowRig& operator=(const HidrawWindowRig&) = delete;

    // Declared first: the testbed refers to them until it goes.
    LockedInstrument instrument;
    LockedInstrument other;
    HidrawTestbed testbed;  // before any udev monitor

    void start();
    Updater& updater() { return *updater_; }
    TMForm& form() { return *form_; }
    const std::string& hotplugKind() const { return hotplug_.kind; }
    test::RecordingBoxes& boxes() { return boxes_; }

    // The instrument on its node (its number returned), descriptor as given.
    int plugInstrument(const EmulatedDeviceProfile& profile = {});
    void unplugInstrument();
    int plugOther();
    void unplugOther();
    int instrumentNode() const { return instrumentNode_; }
    // The test unplugged the instrument through the testbed itself (from a
    // thread of its own, say): the rig forgets its node.
    void forgetInstrument() { instrumentNode_ = -1; }

    // Runs action on the UI thread once the running handler has returned:
    // for hooks of the instrument, which run inside a transfer on umockdev's
    // worker thread.
    void post(std::function<void()> action);

    // Spins the event loop until done() or the deadline; true when done.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(30));

    // Presses B1 and waits for the update to finish or stop; the wall time
    // from the press to its end.
    std::chrono::milliseconds runUpdate(std::chrono::milliseconds deadline = std::chrono::seconds(240));

    // Waits for the window to show the instrument's status after it is
    // announced (Label1 set from a tick, B1 enabled).
    bool waitForStatus(const std::string& label1);

    std::vector<std::string> logLines() const;
    bool logHas(const std::string& line) const;
    int logCount(const std::string& line) const;
    std::string label1() const;
    bool updateRunning();
    bool flashEqualsImage();
    std::uint8_t firmwareState();

private:
    NativeHidBackend backend_;
    HotplugChoice hotplug_;
    ThreadSleepPause pause_;
    test::RecordingBoxes boxes_;
    UiEventLoop postLoop_;  // the window's own seam: its hand-over is one ThreadSanitizer sees
    UiEventLoop loop_;
    std::unique_ptr<TMForm> form_;
    std::unique_ptr<Updater> updater_;
    int instrumentNode_ = -1;
    int otherNode_ = -1;
};

}  // namespace kt17::hidraw

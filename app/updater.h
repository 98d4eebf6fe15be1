#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/discovery.h"
#include "device/event_loop.h"
#include "device/exchange_services.h"
#include "device/hid_controller.h"
#include "device/hid_transport.h"
#include "device/hotplug_source.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "firmware/firmware_image.h"
#include "device/update_observer.h"
#include "firmware/handler_gate.h"
#include "firmware/update_sequence.h"
#include "status/polling_cycle.h"
#include "ui/form_window.h"

namespace kt17 {

// What the program runs on; the real tool passes the hidraw backend, the udev watcher,
// real sleeps and real message boxes, the demo and the tests their own.
struct UpdaterEnvironment {
    HidBackend& backend;
    HotplugSource& hotplug;
    Pause& pause;
    MessageBoxes& boxes;
    // Ends the companion measurement program at window creation; may be empty.
    std::function<void()> endCompanion;
    std::span<const std::uint8_t> image;
    // True when the image is the generated test image and the devices are
    // real: the update button then says so and writes nothing, because that
    // image would leave a real instrument without working firmware.
    bool updateLocked = false;
    // Hears of every update's start and end (the service record); may be
    // null. Must outlive the Updater.
    UpdateObserver* updateObserver = nullptr;
};

// The whole program around one window: the HID controller, the shared state
// and the handlers, wired the way the window's events reach them. The window
// (with its timers) is the platform's and must outlive the Updater; the
// Updater hangs its hooks on it and takes them off again when it goes. Every
// run (and every test) gets fresh state.
class Updater final {
public:
    Updater(FormWindow& form, EventLoop& loop, UpdaterEnvironment environment);
    ~Updater();

    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    FormWindow& form() { return form_; }
    LinkState& link() { return link_; }
    ReportBuffers& buffers() { return buffers_; }
    HidController& controller() { return *controller_; }
    UpdateSequence& update() { return update_; }

private:
    void wireWindow();
    void FormCreate();
    void FormClose();

    FormWindow& form_;
    UpdaterEnvironment env_;
    LinkState link_;
    ReportBuffers buffers_;
    CommandExchange exchange_;
    CellOps cells_;
    PollingCycle polling_;
    UpdateSequence update_;
    HandlerGate gate_;
    std::unique_ptr<HidController> controller_;
    std::unique_ptr<Discovery> discovery_;
};

}  // namespace kt17

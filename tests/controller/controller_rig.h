#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/discovery.h"
#include "device/hid_controller.h"
#include "device/link_state.h"
#include "sim/manual_event_loop.h"
#include "sim/sim_backend.h"
#include "tests/controller/fixed_peripheral.h"
#include "tests/support/recording_view.h"

namespace kt17::test {

// Records every controller event as one line ("arrival:KT", "enumerate:KT@0",
// "removal:kbd", "change", "create-error", "data:KT") and hands it on to the
// discovery handlers when there are any.
class EventTrace final : public HidControllerEvents {
public:
    std::vector<std::string> lines;
    HidControllerEvents* next = nullptr;
    std::function<std::string(const ControlledDevice&)> nameOf;
    // Overrides for the controller's own tests.
    std::function<bool(const std::string& name)> onEnumerate;
    std::function<void(const std::string& name)> onArrival;
    std::function<void(bool& handled, bool& retryCreate)> onCreateError;

    bool HIDEnumerate(ControlledDevice& device, int index) override;
    void HIDArrival(ControlledDevice& device) override;
    void HIDRemoval(ControlledDevice& device) override;
    void HIDDeviceChange() override;
    void HIDDeviceCreateError(bool& handled, bool& retryCreate) override;
    void HIDDeviceData(ControlledDevice& device) override;
};

// The real controller and discovery handlers over the simulated backend, with
// a recording window. Devices plugged in before start() are there at the
// first scan.
class ControllerRig {
public:
    static constexpr std::uint16_t kOtherVendor = 0x046D;

    explicit ControllerRig(bool withDiscovery = true);
    ~ControllerRig();

    sim::ManualEventLoop loop;
    sim::SimBackend backend{loop};
    RecordingView view;
    LinkState link;
    EventTrace trace;
    std::map<std::string, std::shared_ptr<FixedPeripheral>> peripherals;
    std::map<std::string, sim::SimBackend::Plug> plugs;

    sim::SimBackend::Plug plugInstrument(const std::string& name, sim::SimPlugOptions options = {});
    static constexpr std::uint16_t kOtherProduct = 0xC52B;
    sim::SimBackend::Plug plugOther(const std::string& name, std::uint16_t vendorId = kOtherVendor,
                                    std::uint16_t productId = kOtherProduct, sim::SimPlugOptions options = {});
    void unplug(const std::string& name) { backend.unplug(plugs.at(name)); }

    void start();
    void stop();  // destroys the controller and the handlers
    // Runs the event loop until every queued notification has been served.
    void settle();
    // Runs the event loop until done() holds or the deadline passes.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(5));

    HidController& controller() { return *controller_; }
    Discovery& discovery() { return *discovery_; }
    // The listed device object of a name (the newest one if plugged twice).
    ControllerDevice* device(const std::string& name);
    std::string nameOf(const ControlledDevice& device) const;
    std::string active() const { return link.ActiveDevice ? nameOf(*link.ActiveDevice) : "none"; }
    // The lines recorded since the last call.
    std::vector<std::string> takeTrace();

private:
    sim::SimBackend::Plug plugNamed(const std::string& name, std::uint16_t vendorId, std::uint16_t productId,
                                    sim::SimPlugOptions options);
    bool withDiscovery_;
    std::map<std::string, std::string> nameOfIdentity_;
    std::unique_ptr<HidController> controller_;
    std::unique_ptr<Discovery> discovery_;
};

inline const std::string kConnectLine = "Квирон КТ-17 подключен";
inline const std::string kDisconnectLine = "Квирон КТ-17 отключен";
inline const std::string kConnectCaption = "Прошивка версии F1.19 для квирон КТ-17";
inline const std::string kStartCaption = "Прошивка";

}  // namespace kt17::test

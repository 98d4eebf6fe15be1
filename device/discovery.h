#pragma once

#include <functional>

#include "device/controlled_device.h"
#include "device/form_view.h"
#include "device/link_state.h"

namespace kt17 {

// The window's handlers of the HID controller's events: finds the instrument
// by its ids, makes it the active device, announces it in the caption and the
// log, logs its going, and stops a running update when it goes. Sends no
// command.
class Discovery final : public HidControllerEvents {
public:
    static constexpr std::uint16_t kVendorId = 0xFF4D;
    static constexpr std::uint16_t kProductId = 0xF524;

    Discovery(LinkState& link, FormView& view, HidControllerOps& controller);

    // Runs at the end of every controller event that is not nested in
    // another (an enumeration inside an arrival ends with the arrival), once
    // the link state is settled for that event.
    std::function<void()> afterEvent;

    static bool isInstrument(const ControlledDevice& device);

    bool HIDEnumerate(ControlledDevice& device, int index) override;
    void HIDArrival(ControlledDevice& device) override;
    void HIDRemoval(ControlledDevice& device) override;
    void HIDDeviceChange() override;
    void HIDDeviceCreateError(bool& handled, bool& retryCreate) override;
    void HIDDeviceData(ControlledDevice& device) override;

private:
    // Counts the handlers running, so only the outermost one ends with
    // afterEvent.
    class EventScope {
    public:
        explicit EventScope(Discovery& owner) : owner_(owner) { ++owner_.depth_; }
        ~EventScope();
        EventScope(const EventScope&) = delete;
        EventScope& operator=(const EventScope&) = delete;

    private:
        Discovery& owner_;
    };

    LinkState& link_;
    FormView& view_;
    HidControllerOps& controller_;
    int depth_ = 0;
};

}  // namespace kt17

/*
 * Puts a simulated instrument behind a scriptable wire and drives the firmware update over it by
 * hand. The constructor wires controller, discovery and update together and has the device
 * discovered, so a test can click at once. runTimers then plays the timers, while pullOut and
 * rescan send the controller's events through the same discovery handlers. The remaining methods
 * read back what the instrument received and what its flash holds.
 */
#include "tests/firmware/update_rig.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace kt17::test {

bool ScriptedLine::onSetFeature(std::span<const std::uint8_t> report) {
    if (beforeSet) {
        // A shorter report leaves the rest of the frame zero, and a longer one is cut to the
        // frame's size.
        Frame frame{};
        std::copy_n(report.begin(), std::min(report.size(), frame.size()), frame.begin());
        if (!beforeSet(frame)) return false;
    }
    return instrument_.onSetFeature(report);
}

int ScriptedLine::onGetFeature(std::span<std::uint8_t> report) {
    const int written = instrument_.onGetFeature(report);
    if (written > 0 && editAnswer) editAnswer(report);
    return written;
}

void DeviceList::Enumerate() {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Skipping keeps i the position in devices, so indices do not shift when an earlier device
        // is out.
        if (!devices[i]->pluggedIn()) continue;
        if (!events->HIDEnumerate(*devices[i], static_cast<int>(i))) break;
    }
}

UpdateRig::UpdateRig(std::span<const std::uint8_t> image, UpdateObserver* observer)
    : update(link, buffers, exchange, cells, view, boxes, image, observer) {
    // Set before the discovery calls, because Enumerate dereferences events for each device still
    // plugged in.
    controller.devices = {&device};
    controller.events = &discovery;
    discovery.afterEvent = [this] { update.onLinkEvent(); };
    discovery.HIDArrival(device);
    discovery.HIDDeviceChange();
    // As a polling tick leaves things: the device seen, the button enabled.
    link.LinkPolled = true;
    view.b1Enabled = true;
    // Frames from the setup are dropped, so sent() returns only what follows construction.
    instrument.clearReceived();
}

void UpdateRig::runTimers() {
    // A whole update is 6657 Timer2 ticks and one Timer3 tick.
    for (int guard = 0; guard < 10000; ++guard) {
        if (!view.timer2.enabled() && !view.timer3.enabled()) return;
        // The hook may switch timers off, so both are tested again below and a pass can end
        // without a tick.
        if (beforeTick) beforeTick();
        if (view.timer2.enabled()) {
            ++ticks2;
            update.Timer2Timer();
        } else if (view.timer3.enabled()) {
            ++ticks3;
            update.Timer3Timer();
        }
    }
    ADD_FAILURE() << "the update timers never stopped";
}

void UpdateRig::pullOut() {
    // Unplugged first, so that an Enumerate from here on passes over it.
    device.unplug();
    discovery.HIDRemoval(device);
    discovery.HIDDeviceChange();
}

void UpdateRig::rescan() {
    discovery.HIDDeviceChange();
}

std::vector<Frame> UpdateRig::sent(std::uint8_t code) const {
    std::vector<Frame> frames;
    for (const Frame& f : instrument.received())
        if (f[report::Code] == code) frames.push_back(f);
    return frames;
}

std::vector<std::uint8_t> UpdateRig::stateCellWrites() const {
    std::vector<std::uint8_t> values;
    for (auto [address, value] : instrument.cellWrites())
        if (address == cellFirmwareState) values.push_back(value);
    return values;
}

std::span<const std::uint8_t> UpdateRig::applicationFlash() const {
    return instrument.flash().subspan(static_cast<std::size_t>(kFirstAddress), kFirmwareImageSize);
}

bool UpdateRig::flashHoldsBootUnchanged() const {
    const auto flash = instrument.flash();
    for (std::size_t a = 0; a < static_cast<std::size_t>(kFirstAddress); ++a)
        if (flash[a] != sim::SimInstrument::initialFlashByte(a)) return false;
    return true;
}

std::vector<std::string> lines(std::initializer_list<const char*> texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace kt17::test

/*
 * Sets up an instrument that passes a whole tick by default, and gives tests ways to disturb it at
 * a chosen exchange. Commands sent to the instrument are read back from its list of received
 * frames, while unplugging works by counting gets in WatchedPeripheral.
 */
#include "tests/status/tick_rig.h"

#include <deque>

namespace kt17::test {

bool WatchedPeripheral::onSetFeature(std::span<const std::uint8_t> report) {
    return instrument_.onSetFeature(report);
}

int WatchedPeripheral::onGetFeature(std::span<std::uint8_t> report) {
    const int length = instrument_.onGetFeature(report);
    // Counted whatever length came back, so failed and repeated gets move the count too.
    ++gets_;
    // Runs once the answer is in the report, so unplugging here spares this exchange and stops the
    // next.
    if (afterGet) afterGet(gets_);
    return length;
}

TickRig::TickRig() {
    device.CheckOut();
    link.ActiveDevice = &device;
    instrument.setCell(cellFirmwareState, kFirmwareValid);
    setCalibration(0x33, 0x11);
}

void TickRig::showEarlierState() {
    view.label1 = "earlier";
    view.l3 = "earlier";
    view.e1 = "earlier";
    view.b1Enabled = false;
    view.c1Checked = false;
    view.timer2.setEnabled(true);
    view.timer3.setEnabled(true);
}

void TickRig::setCalibration(std::uint8_t low, std::uint8_t high) {
    instrument.setCell(cellCalibration, low);
    instrument.setCell(cellCalibration + 1, high);
}

// The zeros go to the firmware-state, battery and number exchanges.
void TickRig::answerSerialWithStatusOne() { instrument.scriptStatuses(std::deque<std::uint8_t>{0, 0, 0, 1}); }

void TickRig::unplugAfterGet(int gets) {
    peripheral.afterGet = [this, gets](int count) {
        if (count == gets) link.ActiveDevice = nullptr;
    };
}

std::vector<sim::SimInstrument::Frame> TickRig::framesWithCode(std::uint8_t code) const {
    std::vector<sim::SimInstrument::Frame> frames;
    for (const auto& frame : instrument.received()) {
        if (frame[report::Code] == code) frames.push_back(frame);
    }
    return frames;
}

std::vector<std::uint8_t> TickRig::codesReceived() const {
    std::vector<std::uint8_t> codes;
    for (const auto& frame : instrument.received()) codes.push_back(frame[report::Code]);
    return codes;
}

}  // namespace kt17::test

#include "cli/instrument_session.h"

#include <utility>

#include "firmware/firmware_image.h"
#include "firmware/update_texts.h"

namespace kt17::cli {

InstrumentSession::InstrumentSession(HidBackend& backend, HidDeviceInfo info,
                                     std::unique_ptr<HidDevice> handle, Pause& pause,
                                     std::span<const std::uint8_t> image)
    : device_(backend, std::move(info), std::move(handle)),
      exchange_(buffers_, link_, view_, pause, boxes_),
      cells_(exchange_, pause),
      polling_(link_, buffers_, exchange_, cells_, view_),
      update_(link_, buffers_, exchange_, cells_, view_, boxes_, image) {
    // As discovery leaves the link when it finds the instrument.
    link_.ModelText = "17";
    link_.ConnectAnnounced = true;
    link_.ImageKind = kImageModel;
    if (device_.CheckOut()) link_.ActiveDevice = &device_;
}

bool InstrumentSession::checkRemoved() {
    if (link_.ActiveDevice == nullptr) return true;
    if (device_.failuresSinceAsked() == 0 && !device_.gone()) return false;
    if (!device_.confirmGone()) return false;
    link_.ActiveDevice = nullptr;
    link_.SerialRead = false;
    update_.onLinkEvent();
    return true;
}

InstrumentStatus InstrumentSession::poll() {
    view_.c1Set = false;
    polling_.Timer1Timer();
    checkRemoved();
    const PollingReadings& readings = polling_.lastReadings();
    InstrumentStatus status;
    status.path = device_.info().path;
    status.answered = readings.firmwareState.has_value();
    status.firmwareState = readings.firmwareState;
    status.serial = view_.e1;
    status.version = readings.version;
    status.batteryMillivolts = readings.batteryMillivolts;
    if (view_.c1Set) status.calibrated = view_.c1Checked;
    status.statusLine = view_.label1;
    return status;
}

UpdateResult InstrumentSession::update(const Interrupt& interrupt, const UpdateListener& listener) {
    view_.onLogLine = listener.logLine;
    boxes_.onBox = listener.logLine;
    struct Unhook {
        InstrumentSession& session;
        ~Unhook() {
            session.view_.onLogLine = nullptr;
            session.boxes_.onBox = nullptr;
        }
    } unhook{*this};

    UpdateResult result;
    const auto ended = [&result](UpdateOutcome outcome, std::int32_t address = 0) {
        result.outcome = outcome;
        result.failedAddress = address;
        return result;
    };
    if (interrupt.raised()) return ended(UpdateOutcome::BrokenOff);
    update_.B1Click();
    result.erased = true;
    if (checkRemoved()) return ended(UpdateOutcome::Removed);
    if (view_.logged(update_text::kEraseFailed)) return ended(UpdateOutcome::EraseFailed);
    if (view_.logged(update_text::kNoWriteBits)) return ended(UpdateOutcome::WriteBitsNotSet);

    while (view_.timer2.enabled()) {
        if (interrupt.raised()) return ended(UpdateOutcome::BrokenOff);
        const std::int32_t address = update_.NextAddress();
        update_.Timer2Timer();
        if (checkRemoved()) return ended(UpdateOutcome::Removed);
        if (update_.NextAddress() == address) continue;  // the end test: no block went
        if (!view_.timer2.enabled()) return ended(UpdateOutcome::BlockFailed, address);
        ++result.blocks;
        if (listener.progress) listener.progress(result.blocks);
    }
    if (!view_.timer3.enabled()) return ended(UpdateOutcome::BlockFailed, update_.NextAddress());
    if (interrupt.raised()) return ended(UpdateOutcome::BrokenOff);
    update_.Timer3Timer();
    if (checkRemoved()) return ended(UpdateOutcome::Removed);
    return ended(view_.logged(update_text::kFlashed) ? UpdateOutcome::Success : UpdateOutcome::FinalWriteUnconfirmed);
}

}  // namespace kt17::cli

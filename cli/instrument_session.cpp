/*
 * Drives the polling and update handlers for one instrument directly, on the caller's thread,
 * using the timers' enabled flags to decide which handler runs next. Results come back through
 * shared state: the handlers leave readings in link_, texts and flags in view_, and the attempt's
 * end in ends_. afterHandler() follows each handler call, because a failed transfer may mean the
 * instrument has gone, and that changes both the link and the end.
 */
#include "cli/instrument_session.h"

#include <cstdlib>
#include <utility>

#include "firmware/firmware_image.h"

namespace kt17::cli {

// Members are built in the order the class declares them, so the link, buffers, view, boxes and
// ends_ exist before the exchange, polling and update objects receive them.
InstrumentSession::InstrumentSession(HidBackend& backend, HidDeviceInfo info,
                                     std::unique_ptr<HidDevice> handle, Pause& pause,
                                     std::span<const std::uint8_t> image)
    : device_(backend, std::move(info), std::move(handle)),
      exchange_(buffers_, link_, view_, pause, boxes_),
      cells_(exchange_, pause),
      polling_(link_, buffers_, exchange_, cells_, view_),
      update_(link_, buffers_, exchange_, cells_, view_, boxes_, image, &ends_) {
    // As discovery leaves the link when it finds the instrument.
    link_.ModelText = "17";
    link_.ConnectAnnounced = true;
    link_.ImageKind = kImageModel;
    if (device_.CheckOut()) link_.ActiveDevice = &device_;
}

void InstrumentSession::Ends::started(const InstrumentReadings& before) noexcept {
    opened_ = true;
    // An end left by an earlier attempt would otherwise stop the block loop of this one at once.
    end_.reset();
    if (record_ != nullptr) record_->started(before);
}

void InstrumentSession::Ends::tellRecord() noexcept {
    // An end is passed on only for an attempt whose start was heard.
    if (record_ != nullptr && opened_ && end_) record_->ended(*end_);
}

void InstrumentSession::afterHandler() {
    if (link_.ActiveDevice == nullptr) return;
    // The backend is asked about a removal only after a transfer has failed, or once the device is
    // already known to be gone.
    if (device_.failuresSinceAsked() == 0 && !device_.gone()) return;
    if (!device_.confirmGone()) return;
    auto& end = ends_.end();
    // A success already told stands, even if the instrument goes right afterwards; any other end
    // becomes a removal, and its reason and address no longer apply.
    if (end && end->outcome != UpdateOutcome::Success) {
        end->outcome = UpdateOutcome::Removed;
        end->reason = BreakReason::None;
        end->failedAddress.reset();
    }
    // As the removal of the active device: the update, if still running,
    // ends as removed.
    link_.ActiveDevice = nullptr;
    link_.SerialRead = false;
    // Called after the link is cleared, so the update sequence finds no active device.
    update_.onLinkEvent();
}

InstrumentStatus InstrumentSession::poll() {
    view_.c1Set = false;
    view_.l3Set = false;
    // What this tick reads, not what an earlier one did.
    link_.Readings.firmwareState.reset();
    link_.Readings.firmwareVersion.clear();
    polling_.Timer1Timer();
    afterHandler();
    InstrumentStatus status;
    status.path = device_.info().path;
    status.firmwareState = link_.Readings.firmwareState;
    status.serial = link_.Readings.serial;
    status.version = link_.Readings.firmwareVersion;
    // The window's battery text is the millivolts, truncated, and "мВ".
    if (view_.l3Set) status.batteryMillivolts = static_cast<int>(std::strtol(view_.l3.c_str(), nullptr, 10));
    if (view_.c1Set) status.calibrated = view_.c1Checked;
    status.statusLine = view_.label1;
    return status;
}

UpdateResult InstrumentSession::update(const Interrupt& interrupt, const UpdateListener& listener) {
    view_.onLogLine = listener.logLine;
    boxes_.onBox = listener.logLine;
    // Clears both callbacks on every return path, so a later poll() cannot call into a listener
    // that no longer exists.
    struct Unhook {
        InstrumentSession& session;
        ~Unhook() {
            session.view_.onLogLine = nullptr;
            session.boxes_.onBox = nullptr;
        }
    } unhook{*this};

    UpdateResult result;
    // Interrupted before the click: started stays false and no handler runs.
    if (interrupt.raised()) {
        result.end.reason = BreakReason::Interrupted;
        return result;
    }
    update_.B1Click();
    result.started = true;
    afterHandler();

    int blocks = 0;
    while (!ends_.end() && view_.timer2.enabled()) {
        if (interrupt.raised()) {
            update_.onInterrupted();
            break;
        }
        const std::int32_t address = update_.NextAddress();
        update_.Timer2Timer();
        afterHandler();
        // A pass that leaves the address unchanged or disarms Timer2 is not counted as a block.
        if (update_.NextAddress() != address && view_.timer2.enabled()) {
            ++blocks;
            if (listener.progress) listener.progress(blocks);
        }
    }
    // The finisher runs only if the block writer stopped without telling an end and armed Timer3.
    if (!ends_.end() && view_.timer3.enabled()) {
        if (interrupt.raised()) {
            update_.onInterrupted();
        } else {
            update_.Timer3Timer();
            afterHandler();
        }
    }
    if (ends_.end()) {
        result.end = *ends_.end();
        ends_.tellRecord();
    } else {
        // The click ended before the attempt began (an exchange raised while
        // the options were read): nothing was erased.
        result.end.reason = BreakReason::ExchangeFailed;
        result.end.blocksWritten = blocks;
    }
    return result;
}

}  // namespace kt17::cli

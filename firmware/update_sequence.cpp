#include "firmware/update_sequence.h"

#include <stdexcept>

#include "firmware/firmware_image.h"
#include "firmware/update_texts.h"

namespace kt17 {
namespace {

constexpr std::uint8_t kWriteBitsSet = 0xE0;     // InReport[4] of the options read
constexpr std::uint8_t kFirstErasePage = 12;     // 12 x 2 KiB = 0x6000
constexpr std::uint8_t kErasePageCount = 64 - 12;
constexpr std::uint8_t kErasedOk = 0xFF;         // InReport[1] and [2] after a good erase
constexpr std::uint8_t kBlockArg4 = 0x20;
constexpr std::uint8_t kBlockTag = 0x22;
constexpr std::uint8_t kVerifyOff = 0;
constexpr std::uint8_t kVerifyOn = 1;
constexpr std::int32_t kBlockBytes = static_cast<std::int32_t>(report::DataLength);

constexpr const char* kTextNoWriteBits = update_text::kNoWriteBits;
constexpr const char* kTextEraseFailed = update_text::kEraseFailed;
constexpr const char* kTextEraseOk = update_text::kEraseOk;
constexpr const char* kTextUpdating = update_text::kUpdating;
constexpr const char* kTextBlockFailed = update_text::kBlockFailed;
constexpr const char* kTextFlashed = update_text::kFlashed;
constexpr const char* kTextOtherInstrument = update_text::kOtherInstrument;

}  // namespace

UpdateSequence::UpdateSequence(LinkState& link, ReportBuffers& buffers, CommandExchange& exchange,
                               CellOps& cells, FormView& view, MessageBoxes& boxes,
                               std::span<const std::uint8_t> image, UpdateObserver* observer)
    : link_(link), buffers_(buffers), exchange_(exchange), cells_(cells), view_(view),
      boxes_(boxes), image_(image), observer_(observer) {
    // The end test is the only bound of the block loop, so the image has to
    // fill the window exactly.
    if (image_.size() != static_cast<std::size_t>(kEndAddress - kFirstAddress)) {
        throw std::invalid_argument("firmware image does not fill the application area");
    }
}

void UpdateSequence::B1Click() {
    view_.clearLog();
    firstAddress_ = kFirstAddress;
    endAddress_ = kEndAddress;
    bool writeBitsSet = false;
    try {
        exchange_.DeviceCommand(cmdReadOptions, kVerifyOff);
        device_ = link_.ActiveDevice;
        writeBitsSet = buffers_.InReport[report::Arg4] == kWriteBitsSet;
        if (writeBitsSet) {
            view_.Timer2().setEnabled(true);
        } else {
            view_.appendLog(kTextNoWriteBits);
        }
        nextAddress_ = firstAddress_;
        view_.Timer1().setEnabled(false);
        view_.Timer3().setEnabled(false);
        view_.setB1Enabled(false);
        reportStart();  // while the readings are still this connection's
        link_.SerialRead = false;

        buffers_.OutReport[report::Arg1] = kFirstErasePage;
        buffers_.OutReport[report::Arg2] = kErasePageCount;
        exchange_.DeviceCommand(cmdErasePages, kVerifyOff);
        if (!eraseSucceeded()) {
            view_.appendLog(kTextEraseFailed);
            // Blocks written over flash that was not erased would be corrupt
            // and the end would still mark them valid: the update stops here.
            view_.Timer2().setEnabled(false);
            reportEnd(UpdateOutcome::EraseFailed);
            return;
        }
        view_.appendLog(kTextEraseOk);
        cells_.WriteCellByte(cellFirmwareState, kFirmwareUpdating);
    } catch (...) {
        // A missing device or a failing transport ends the click silently;
        // the timers stay as far as they were set.
        if (!stillOnItsDevice() || !view_.Timer2().enabled()) reportHalted();
        return;
    }
    view_.setLabel1(kTextUpdating);
    if (!writeBitsSet) reportEnd(UpdateOutcome::BrokenOff, BreakReason::WriteBitsNotSet);
}

bool UpdateSequence::eraseSucceeded() {
    // The mismatch flag doubles as the erase test's failure flag. Without an
    // answer of its own, InReport is an earlier command's and proves nothing.
    buffers_.EchoMismatch = answeredThisCall() ? 0 : 1;
    for (std::size_t i : {report::Arg1, report::Arg2}) {
        if (buffers_.InReport[i] != kErasedOk) buffers_.EchoMismatch = 1;
    }
    return buffers_.EchoMismatch == 0;
}

void UpdateSequence::Timer2Timer() {
    view_.Timer2().setEnabled(false);
    if (!stillOnItsDevice()) {
        endAsRemoved();
        return;
    }
    view_.setPr1Maximum(endAddress_ - firstAddress_);
    if (nextAddress_ >= endAddress_) {
        view_.Timer3().setEnabled(true);
        return;
    }
    const std::uint16_t sum = frameNextBlock();
    try {
        buffers_.OutReport[report::BlockTag] = kBlockTag;
        exchange_.DeviceCommand(cmdWriteBlock, kVerifyOn);
    } catch (...) {
        // Halted, the progress bar at the previous block.
        reportHalted();
        return;
    }
    // A box inside the exchange runs its own event loop: an instrument that
    // went meanwhile has ended the update, and this answer is no longer its.
    // So has the removal of any active device, a second instrument's among
    // them, even when a scan then found this update's instrument again.
    if (!stillOnItsDevice() || endedMeanwhile()) {
        endAsRemoved();
        return;
    }
    view_.setPr1Position(nextAddress_ - firstAddress_);
    const auto answer = static_cast<std::uint16_t>(
        buffers_.InReport[report::Arg1] + 256 * buffers_.InReport[report::Arg2]);
    // The sum alone decides, but only on an answer to this block: a left-over
    // answer of the previous block would carry a plausible sum, and does
    // whenever two neighbouring blocks sum alike.
    if (answeredThisCall() && answer == sum) {
        ++blocksAcknowledged_;
        view_.Timer2().setEnabled(true);
    } else {
        // Recorded before the box, which may stay open until the program goes.
        reportEnd(UpdateOutcome::BlockFailed);
        boxes_.show(kTextBlockFailed, "", BoxIcon::None);
    }
}

std::uint16_t UpdateSequence::frameNextBlock() {
    const std::int32_t address = nextAddress_;
    auto& out = buffers_.OutReport;
    out[report::Arg1] = static_cast<std::uint8_t>((address >> 16) & 0xFF);
    out[report::Arg2] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    out[report::Arg3] = static_cast<std::uint8_t>(address & 0xFF);
    if (link_.ImageKind == kImageModel) out[report::Arg4] = kBlockArg4;
    std::uint16_t sum = 0;
    for (std::size_t i = report::Arg1; i <= report::Arg4; ++i) {
        sum = static_cast<std::uint16_t>(sum + out[i]);
    }
    for (std::size_t i = 0; i < report::DataLength; ++i) {
        const std::uint8_t b = image_[static_cast<std::size_t>(nextAddress_ - firstAddress_)];
        out[report::Data + i] = b;
        sum = static_cast<std::uint16_t>(sum + b);
        ++nextAddress_;
    }
    return sum;
}

void UpdateSequence::Timer3Timer() {
    if (!stillOnItsDevice()) {
        endAsRemoved();
        return;
    }
    const bool marked = cells_.WriteCellByte(cellFirmwareState, kFirmwareValid) &&
                        cells_.lastWriteSucceeded();
    view_.Timer1().setEnabled(true);
    view_.Timer3().setEnabled(false);
    // A firmware whose valid mark did not reach the instrument is not a
    // success; the exchange has logged why.
    if (marked) view_.appendLog(kTextFlashed);
    view_.setB1Enabled(false);
    reportEnd(marked ? UpdateOutcome::Success : UpdateOutcome::FinalWriteUnconfirmed);
}

void UpdateSequence::onLinkEvent() {
    if (stillOnItsDevice()) return;
    const bool running = view_.Timer2().enabled() || view_.Timer3().enabled();
    // A removal has stopped the timers itself; the attempt still ends.
    if (running) {
        endAsRemoved();
    } else {
        reportGone();
    }
}

void UpdateSequence::onWindowClosing() { reportEnd(UpdateOutcome::BrokenOff, BreakReason::WindowClosed); }

void UpdateSequence::onInterrupted() { reportEnd(UpdateOutcome::BrokenOff, BreakReason::Interrupted); }

// An answer read after none of the call's sends got through is the previous
// command's, left in the instrument's report.
bool UpdateSequence::answeredThisCall() const {
    return exchange_.answerReadThisCall() && exchange_.sentThisCall();
}

bool UpdateSequence::stillOnItsDevice() const {
    return device_ != nullptr && link_.ActiveDevice == device_;
}

bool UpdateSequence::otherInstrumentActive() const {
    return link_.ActiveDevice != nullptr && link_.ActiveDevice != device_;
}

bool UpdateSequence::endedMeanwhile() const { return view_.Timer1().enabled(); }

void UpdateSequence::endAsRemoved() {
    // Another instrument has become the active device while the update still
    // ran: nothing else would tell the user why it stopped. (The removal of
    // its own instrument has logged that and resumed polling already.)
    if (otherInstrumentActive() && !endedMeanwhile()) {
        view_.appendLog(kTextOtherInstrument);
    }
    view_.Timer1().setEnabled(true);
    view_.Timer3().setEnabled(false);
    view_.Timer2().setEnabled(false);
    view_.setPr1Position(0);
    reportGone();
}

void UpdateSequence::reportStart() {
    reportEnd(UpdateOutcome::BrokenOff, BreakReason::Restarted);
    attemptOpen_ = true;
    blocksAcknowledged_ = 0;
    if (observer_ == nullptr) return;
    // The readings belong to this connection only while the serial read holds.
    observer_->started(link_.SerialRead ? link_.Readings : InstrumentReadings{});
}

void UpdateSequence::reportEnd(UpdateOutcome outcome, BreakReason reason) {
    if (!attemptOpen_) return;
    attemptOpen_ = false;
    if (observer_ == nullptr) return;
    UpdateEnd end;
    end.outcome = outcome;
    end.reason = reason;
    end.blocksWritten = blocksAcknowledged_;
    if (outcome == UpdateOutcome::BlockFailed) end.failedAddress = nextAddress_ - kBlockBytes;
    observer_->ended(end);
}

void UpdateSequence::reportGone() {
    // A removal of the active device ends the attempt even when a scan has
    // found this instrument again; another instrument taking over is not a removal.
    if (otherInstrumentActive()) {
        reportEnd(UpdateOutcome::BrokenOff, BreakReason::OtherInstrument);
    } else {
        reportEnd(UpdateOutcome::Removed);
    }
}

void UpdateSequence::reportHalted() {
    if (stillOnItsDevice()) {
        reportEnd(UpdateOutcome::BrokenOff, BreakReason::ExchangeFailed);
    } else {
        reportGone();
    }
}

}  // namespace kt17

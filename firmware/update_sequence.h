#pragma once

#include <cstdint>
#include <span>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/controlled_device.h"
#include "device/exchange_services.h"
#include "device/form_view.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "device/update_observer.h"
#include "firmware/update_handlers.h"

namespace kt17 {

// Rewrites the instrument's application area from the image, chained by the
// window's timers: B1Click reads the options, erases and marks the update
// under way; each Timer2 tick sends one 16-byte block and re-arms Timer2 only
// when the instrument answers with the block's sum; Timer3 marks the firmware
// valid and restarts polling. Where the update stands is told by the timers
// and NextAddress.
//
// An update belongs to the instrument it started on: onLinkEvent() must be
// called after every top-level controller event, and the ticks check it
// themselves, so the rest of an image never goes to another device.
//
// An observer, when given, hears of each attempt twice: when it starts
// (before the erase) and when it ends, however it ends.
class UpdateSequence : public UpdateHandlers {
public:
    // image must be exactly kEndAddress - kFirstAddress bytes (throws
    // std::invalid_argument otherwise); all references, and the observer,
    // must outlive this.
    UpdateSequence(LinkState& link, ReportBuffers& buffers, CommandExchange& exchange,
                   CellOps& cells, FormView& view, MessageBoxes& boxes,
                   std::span<const std::uint8_t> image, UpdateObserver* observer = nullptr);

    void B1Click() override;
    void Timer2Timer() override;
    void Timer3Timer() override;

    // Ends a running update (Timer2 or Timer3 enabled) whose instrument is no
    // longer the active device, as the removal of the active device ends it.
    void onLinkEvent();

    // The window is closing: an attempt still under way ends here.
    void onWindowClosing();
    // The front end stops calling the handlers at a block boundary, at its
    // user's word: an attempt still under way ends here, as broken off.
    void onInterrupted();

    std::int32_t FirstAddress() const { return firstAddress_; }
    std::int32_t EndAddress() const { return endAddress_; }
    std::int32_t NextAddress() const { return nextAddress_; }

private:
    bool eraseSucceeded();
    bool answeredThisCall() const;
    bool stillOnItsDevice() const;
    // A device other than the update's own instrument is the active device.
    bool otherInstrumentActive() const;
    // Polling has resumed: only a removal of the active device does that
    // while an update runs, so the update is over even if a scan has since
    // made its own instrument the active device again.
    bool endedMeanwhile() const;
    void endAsRemoved();
    void reportStart();
    // Ends the attempt under way, if there is one; later calls for it do nothing.
    void reportEnd(UpdateOutcome outcome, BreakReason reason = BreakReason::None);
    // The instrument is no longer the active device: how that ends the attempt.
    void reportGone();
    // An exchange of the update failed: a break-off while the instrument is
    // still the active device, else as reportGone().
    void reportHalted();
    // Fills the block frame for NextAddress, advances NextAddress past it and
    // returns the block sum.
    std::uint16_t frameNextBlock();

    LinkState& link_;
    ReportBuffers& buffers_;
    CommandExchange& exchange_;
    CellOps& cells_;
    FormView& view_;
    MessageBoxes& boxes_;
    std::span<const std::uint8_t> image_;
    ControlledDevice* device_ = nullptr;  // the instrument the update started on
    std::int32_t firstAddress_ = 0;
    std::int32_t endAddress_ = 0;
    std::int32_t nextAddress_ = 0;
    UpdateObserver* observer_;
    bool attemptOpen_ = false;
    int blocksAcknowledged_ = 0;
};

}  // namespace kt17

#pragma once

#include <cstdint>
#include <optional>

#include "device/instrument_readings.h"

namespace kt17 {

// How an update attempt ended.
enum class UpdateOutcome {
    Success,                // every block acknowledged and the firmware marked valid
    EraseFailed,            // the erase was not confirmed; no block was written
    BlockFailed,            // a block's answer carried the wrong sum
    Removed,                // the instrument went (or the active device was reported removed)
    BrokenOff,              // halted for another reason, told by BreakReason
    FinalWriteUnconfirmed,  // every block acknowledged, but the valid mark did not reach the instrument
};

enum class BreakReason {
    None,
    WriteBitsNotSet,   // erased, but the write bits were not set, so no block follows
    ExchangeFailed,    // an exchange with the instrument ended by an error
    OtherInstrument,   // another instrument became the active device
    WindowClosed,      // the program was closed while the update ran
    Restarted,         // a new update began before this one had an end
    Interrupted,       // the user stopped it between two blocks (Ctrl+C in kt17ctl)
};

struct UpdateEnd {
    UpdateOutcome outcome = UpdateOutcome::BrokenOff;
    int blocksWritten = 0;                    // blocks the instrument acknowledged
    std::optional<std::int32_t> failedAddress;  // BlockFailed: the flash address of that block
    BreakReason reason = BreakReason::None;
};

// Told by the update sequence when an attempt starts (after the options read,
// before the erase) and when it ends, once per attempt in this order: two
// calls per update, none per block. Implementations must not throw and must
// not show anything in the window; the sequence's texts and timing are the
// same with or without one.
class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    virtual void started(const InstrumentReadings& before) noexcept = 0;
    virtual void ended(const UpdateEnd& end) noexcept = 0;
};

}  // namespace kt17

#pragma once

namespace kt17::cli {

// kt17ctl's exit codes. Each says one thing, so that a bench script can act
// on it; the manual page and the README list them, and so must every change.
enum class ExitCode : int {
    Success = 0,
    Failure = 1,                 // an instrument that cannot be opened or does not answer
    UsageError = 2,              // the command line makes no sense; nothing was touched
    NoInstrument = 3,            // none attached, or none that --device names
    InstrumentBusy = 4,          // another program (the window, a kt17ctl) has it
    TestImageRefused = 5,        // this build carries the synthetic image
    EraseFailed = 6,             // the instrument did not confirm the erase
    BlockFailed = 7,             // a block was not acknowledged with its sum
    RemovedDuringUpdate = 8,     // the instrument went while it was being updated
    FinalWriteUnconfirmed = 9,   // every block written, the valid mark not confirmed
    WriteBitsNotSet = 10,        // the option bytes forbid writing: no block was sent
    SomeOfAllFailed = 11,        // update --all: at least one instrument did not succeed
    BrokenOff = 130,             // Ctrl+C (as a shell reports an interrupted program)
};

inline int ToInt(ExitCode code) { return static_cast<int>(code); }

}  // namespace kt17::cli

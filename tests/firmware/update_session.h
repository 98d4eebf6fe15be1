#pragma once

// Whole update sessions against the simulated instrument, driven by an event
// script: faults on the wire, the instrument pulled out and plugged back,
// other devices' scans, a second instrument, and events handled inside the
// message boxes' own loops. A session checks, as it runs and at its end,
// that the update never reports a success the flash does not hold, never
// marks an instrument valid over a partial image, never writes into a device
// it did not start on, never sends a block outside the application area or
// before the update's erase, erases only pages 12 to 63, writes no cell but
// the firmware state (with 0x88 or 1), and never halts without saying why.
// The property test draws its scripts from seeds, the fuzzer from its input.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kt17::test {

// --- the event script ---------------------------------------------------

// When an event happens: inside the exchange (as a fault, or a plug pulled
// mid-transfer) at the n-th report set on any line, at the first set of
// block n, or at the n-th state-cell write; or at the n-th dispatch of the
// event loop; or inside the n-th message box shown.
enum class When { Frame, Block, Mark, Step, Box };

enum class Kind {
    FailSets, FailGets, Busy, WrongEcho, WrongSum,  // instrument faults (Frame)
    Unplug,        // the instrument's plug pulled; removal reported at the next dispatch
    Replug,        // the instrument back in as a new device object, if it was out
    Rescan,        // another HID device's scan: drops and re-finds what is plugged
    Drop,          // an input report drops the active device
    OtherArrives,  // a second instrument plugged in (and its scan)
    Click,         // a polling tick enables B1, then B1 is pressed
    Ticks,         // a box's loop delivers the ticks due and a click (Box only)
};

struct Event {
    When when;
    int at;
    Kind kind;
    int n = 0;
};

struct Script {
    std::uint32_t seed = 0;
    std::uint8_t optionByte = 0xE0;
    bool failErase = false;
    bool boxDelivers = false;  // device events pending when a box opens are handled in it
    std::vector<Event> events;
};

const char* nameOf(Kind kind);
std::string describe(const Script& script);

// A whole update is about 6660 dispatches and as many report sets.
inline constexpr int kUpdateLength = 6700;
int blockCount();

// Blocks whose sum equals the one before: there the previous block's answer,
// left in InReport, would pass for this block's.
const std::vector<int>& blocksSummingAsTheirPredecessor();

// How a session ended, for the summary.
enum class Outcome { Flashed, HaltedVisibly, EndedByDevice, Other };

class Session {
public:
    explicit Session(const Script& script);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run();
    // Checks what the session left; returns the violations, one per line
    // (empty when there is none).
    std::string verdict();
    Outcome outcome() const;
    // Instruments left valid over an erased area without a 0x88 mark.
    int hazards() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kt17::test

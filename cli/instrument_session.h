#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/headless_view.h"
#include "cli/interrupt.h"
#include "cli/session_device.h"
#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/exchange_services.h"
#include "device/hid_transport.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "firmware/update_sequence.h"
#include "status/polling_cycle.h"

namespace kt17::cli {

// One instrument as one polling tick read it.
struct InstrumentStatus {
    std::string path;
    bool answered = false;  // the firmware-state cell could be read
    std::optional<std::uint8_t> firmwareState;
    std::string serial;  // as the window's serial field shows it; empty when not read
    std::optional<std::array<std::uint8_t, 5>> version;
    std::optional<double> batteryMillivolts;
    std::optional<bool> calibrated;
    std::string statusLine;  // the window's status line after the tick
};

enum class UpdateOutcome {
    Success,
    WriteBitsNotSet,
    EraseFailed,
    BlockFailed,
    Removed,
    FinalWriteUnconfirmed,
    BrokenOff,
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::BrokenOff;
    bool erased = false;             // B1Click ran: the instrument's area was erased (or tried)
    int blocks = 0;                  // blocks the instrument acknowledged with their sums
    std::int32_t failedAddress = 0;  // the block that failed (BlockFailed)
};

// What a session tells while it updates; called on the session's thread.
struct UpdateListener {
    std::function<void(const std::string&)> logLine;  // the log's lines and the boxes' texts
    std::function<void(int blocks)> progress;         // after every acknowledged block
};

// kt17ctl's session with one instrument: its own report buffers, link state,
// exchange, cells, polling tick and update sequence, over a window that
// exists only as the state the handlers leave. The handlers are the
// window's, called as the window's timers would call them, except that the
// next block goes out as soon as the instrument has answered the last one.
// So the instrument receives exactly the frames the window would send it.
//
// A session lives on one thread; sessions share nothing.
class InstrumentSession {
public:
    InstrumentSession(HidBackend& backend, HidDeviceInfo info, std::unique_ptr<HidDevice> handle,
                      Pause& pause, std::span<const std::uint8_t> image);
    InstrumentSession(const InstrumentSession&) = delete;
    InstrumentSession& operator=(const InstrumentSession&) = delete;

    const HidDeviceInfo& info() const { return device_.info(); }

    // One polling tick.
    InstrumentStatus poll();

    // A whole update: B1Click, then the block writer for as long as it
    // re-arms itself, then the finisher. The interrupt is looked at before
    // each block and before the finisher, so an update broken off stops at
    // a block boundary, with the firmware-state cell left as the erase left
    // it (0x88), never marked valid.
    UpdateResult update(const Interrupt& interrupt, const UpdateListener& listener);

    // Whether the latest polling tick offered the update (enabled B1), as
    // the window's button must be enabled before it can be pressed.
    bool updateOffered() const { return view_.b1Enabled; }

    // True once the instrument has been found gone.
    bool removed() const { return device_.gone(); }

private:
    // After a handler: when transfers failed, whether the instrument has
    // gone; if so it is dropped as the removal of the active device drops it.
    bool checkRemoved();

    SessionDevice device_;
    LinkState link_;
    ReportBuffers buffers_;
    HeadlessView view_;
    HeadlessBoxes boxes_;
    CommandExchange exchange_;
    CellOps cells_;
    PollingCycle polling_;
    UpdateSequence update_;
};

}  // namespace kt17::cli

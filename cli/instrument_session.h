#pragma once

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
#include "device/update_observer.h"
#include "firmware/update_sequence.h"
#include "status/polling_cycle.h"

namespace kt17::cli {

// One instrument as one polling tick read it. A value the tick did not get
// to is empty.
struct InstrumentStatus {
    std::string path;
    std::optional<std::uint8_t> firmwareState;  // empty: the instrument did not answer
    std::string serial;   // as the window's serial field shows it
    std::string version;  // as the window's status line shows it
    std::optional<int> batteryMillivolts;  // as the window shows them, truncated
    std::optional<bool> calibrated;
    std::string statusLine;  // the window's status line after the tick

    bool answered() const { return firmwareState.has_value(); }
};

// How an update went, as the update sequence told its end.
struct UpdateResult {
    UpdateEnd end;
    bool started = false;  // B1Click ran: the instrument's area was erased, or that was tried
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

    // Hears of the update's start and end, as the window's service record
    // does (may be null); it must outlive the session.
    void setRecord(UpdateObserver* record) { ends_.setRecord(record); }

    // One polling tick.
    InstrumentStatus poll();

    // Whether the latest polling tick offered the update (enabled B1), as
    // the window's button must be enabled before it can be pressed.
    bool updateOffered() const { return view_.b1Enabled; }

    // A whole update: B1Click, then the block writer for as long as it
    // re-arms itself, then the finisher. The interrupt is looked at before
    // each block and before the finisher, so an update broken off stops at
    // a block boundary, with the firmware-state cell left as the erase left
    // it (0x88), never marked valid.
    UpdateResult update(const Interrupt& interrupt, const UpdateListener& listener);

    // True once the instrument has been found gone.
    bool removed() const { return device_.gone(); }

private:
    // Hears the update's start and end. The start goes on to the record at
    // once (it must be on the disk before the erase); the end waits until
    // the handler that told it has returned and the session knows whether
    // the instrument went meanwhile, which ends an attempt as removed
    // whatever the handler made of the failed transfers.
    class Ends final : public UpdateObserver {
    public:
        void setRecord(UpdateObserver* record) { record_ = record; }
        void started(const InstrumentReadings& before) noexcept override;
        void ended(const UpdateEnd& end) noexcept override { end_ = end; }
        std::optional<UpdateEnd>& end() { return end_; }
        bool opened() const { return opened_; }
        void tellRecord() noexcept;

    private:
        UpdateObserver* record_ = nullptr;
        std::optional<UpdateEnd> end_;
        bool opened_ = false;
    };

    // After a handler: when transfers failed, whether the instrument has
    // gone; if so it is dropped as the removal of the active device drops
    // it, and an end the handler told is the removal's.
    void afterHandler();

    SessionDevice device_;
    LinkState link_;
    ReportBuffers buffers_;
    HeadlessView view_;
    HeadlessBoxes boxes_;
    Ends ends_;
    CommandExchange exchange_;
    CellOps cells_;
    PollingCycle polling_;
    UpdateSequence update_;
};

}  // namespace kt17::cli

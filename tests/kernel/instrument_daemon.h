#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_instrument.h"
#include "tests/kernel/uhid_device.h"

namespace kt17::kernel {

// The simulated instrument behind a uhid device: the kernel's feature-report
// requests go to SimInstrument as they come, and what it received, holds
// and went through (plugs, opens) is kept for a dump. Driven by commands,
// one line each, answered with one line:
//
//   plug                  the device appears (a new plugging-in; the
//                         instrument keeps its flash and cells)
//   unplug                the device goes
//   unplug-at N set|get   the device goes once N more blocks have been
//                         taken: right after the Nth block's set is
//                         answered (so its get never reaches the
//                         instrument), or right after the get that follows
//                         it is answered
//   status                one line of key=value counts: plugged, plugs,
//                         opens (the kernel's open less its close notices:
//                         1 while the device is open), frames (sets received),
//                         gets, blocks (taken), erases, cell254, shown (a
//                         version read came after the serial read since the
//                         plug: the tool shows the instrument and offers
//                         the update)
//   dump DIR              writes flash.bin, frames.txt, events.txt and
//                         summary.txt into DIR
//   quit                  the daemon ends
class InstrumentDaemon {
public:
    explicit InstrumentDaemon(UhidProfile profile);

    int uhidFd() const { return uhid_.fd(); }
    // Sets the serial number's last byte, so that several instruments in one
    // guest tell apart; before the first plug.
    void setLastSerialByte(std::uint8_t value) { instrument_.serial.back() = value; }
    bool quitRequested() const { return quit_; }

    // Answers every request the kernel has queued.
    void serveKernel();
    // Runs one command line; returns the answer line (no newline).
    std::string command(const std::string& line);
    // One of the counts of status by its key; nothing for an unknown key.
    std::optional<long long> count(const std::string& key) const;

private:
    enum class UnplugPoint { None, AfterSet, AfterGet };
    struct Frame {
        int plug;
        long long ms;
        sim::SimInstrument::Frame bytes;
    };

    long long now() const;
    void note(const std::string& what);
    void plug();
    void unplug();
    void onSetReport(const uhid_set_report_req& request);
    void onGetReport(const uhid_get_report_req& request);
    std::vector<std::pair<std::string, long long>> counts() const;
    std::string status() const;
    std::string dump(const std::string& dir) const;
    bool bootAreaIntact() const;

    UhidProfile profile_;
    UhidDevice uhid_;
    sim::SimInstrument instrument_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::vector<Frame> frames_;
    std::vector<std::string> events_;
    int plugs_ = 0;
    int opens_ = 0;     // OPEN notices less CLOSE notices on the current device
    int gets_ = 0;      // GET requests answered on the current device
    bool serialAsked_ = false;    // on the current device
    bool statusShown_ = false;    // a version read after the serial read, on the current device
    int unplugAtBlock_ = 0;
    UnplugPoint unplugPoint_ = UnplugPoint::None;
    UnplugPoint unplugDue_ = UnplugPoint::None;
    bool quit_ = false;
};

}  // namespace kt17::kernel

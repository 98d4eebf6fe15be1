#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "device/exchange_services.h"
#include "device/link_state.h"
#include "device/report_buffers.h"

namespace kt17 {

// Raised by DeviceCommand when there is no active device; nothing has been
// sent, read or logged then.
class NoActiveDevice : public std::runtime_error {
public:
    NoActiveDevice() : std::runtime_error("no active device") {}
};

// One command at a time as a feature-report exchange with the active device:
// send OutReport, read InReport until the status byte says finished, verify
// the echo of the data bytes when asked, retry within fixed bounds and log
// failures.
class CommandExchange {
public:
    CommandExchange(ReportBuffers& buffers, LinkState& link, LogSink& log, Pause& pause,
                    MessageBoxes& boxes);

    // True when the instrument finished the command (and, with verify == 1,
    // echoed Data); false after a logged failure. Throws NoActiveDevice.
    bool DeviceCommand(std::uint8_t code, std::uint8_t verify);

    // Whether InReport holds an answer read during the latest DeviceCommand
    // call (at least one of its reads succeeded). After a failed call with no
    // successful read, InReport is some earlier command's answer; after one
    // whose message box let other exchanges run, it is theirs.
    bool answerReadThisCall() const { return answerRead_; }

    // Whether one of the latest DeviceCommand call's sends reached the
    // device. When none did, whatever its reads returned is the answer to
    // the command before, however well it reads.
    bool sentThisCall() const { return sent_; }

    ReportBuffers& buffers() { return buffers_; }

private:
    static std::size_t usableLength(FeaturePort& device);
    bool setOnce();
    bool getOnce(std::uint8_t preset);
    void send(std::uint8_t code);
    bool poll();
    bool echoMatches();

    ReportBuffers& buffers_;
    LinkState& link_;
    LogSink& log_;
    Pause& pause_;
    MessageBoxes& boxes_;
    bool answerRead_ = false;
    bool sent_ = false;
    std::uint64_t callsStarted_ = 0;  // tells a call whether others ran inside its box
};

}  // namespace kt17

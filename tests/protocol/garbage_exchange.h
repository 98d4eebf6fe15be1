#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/command_exchange.h"
#include "tests/support/protocol_stack.h"

namespace kt17::test {

// Draws a whole number from low to high, both included.
using Pick = std::function<int(int low, int high)>;

// A device whose every answer is drawn: the length it reports (mostly 25,
// sometimes 0, negative, shorter or longer), whether a set or get gets
// through, how many bytes a get delivers and what they are, the status byte
// (finished, the echo of the code sent, busy, anything), and an echo of Data or
// not. It checks, at the only place the exchange hands it memory, that the
// memory is one of the two buffers and no longer than the length reported.
class GarbageDevice : public ControlledDevice {
public:
    GarbageDevice(ReportBuffers& buffers, Pick pick) : buffers_(buffers), pick_(std::move(pick)) {}

    int sets = 0;
    int gets = 0;
    bool outOfBounds = false;

    int featureReportLength() override;
    bool setFeature(std::span<const std::uint8_t> report) override;
    bool getFeature(std::span<std::uint8_t> report) override;

    std::uint16_t vendorId() const override { return 0xFF4D; }
    std::uint16_t productId() const override { return 0xF524; }
    bool pluggedIn() const override { return true; }
    bool CheckOut() override { return true; }
    bool checkedOut() const override { return true; }

private:
    void check(const std::uint8_t* given, const std::uint8_t* buffer, std::size_t size);
    void scribble(std::span<std::uint8_t> report);
    std::uint8_t status();

    ReportBuffers& buffers_;
    Pick pick_;
    int reported_ = 0;
};

// The real exchange against a GarbageDevice, one call at a time, each call
// checked against the exchange's bounds: sends, sets, gets, pauses (all of
// 10 ms), log lines (only the exchange's own), boxes, OutReport changed only
// in its report id and code, what a true result promises, and EchoMismatch
// left alone by unverified calls.
class GarbageExchange {
public:
    explicit GarbageExchange(Pick pick);

    // The caller's bytes: set OutReport's argument and data bytes here
    // before a call, as a caller of the exchange would.
    ReportBuffers& buffers() { return stack_.buffers; }

    // Runs one call. Returns what it found wrong, one line each; empty when
    // nothing.
    std::vector<std::string> call(std::uint8_t code, std::uint8_t verify);

    bool sawTrue = false;
    bool sawFalse = false;
    bool sawBox = false;

private:
    Pick pick_;
    ProtocolStack stack_;
    GarbageDevice device_;
};

// The command codes the tool sends.
inline constexpr std::uint8_t kToolCodes[] = {9, 19, 20, 25, 45, 63, 68, 71, 75};

}  // namespace kt17::test

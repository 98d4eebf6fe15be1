#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>

#include "cli/interrupt.h"
#include "device/exchange_services.h"
#include "device/hid_transport.h"
#include "record/history_file.h"

namespace kt17::cli {

// What kt17ctl runs on. The programs pass the platform's HID backend, real
// sleeps, the standard streams and the signal-raised interrupt; tests pass
// the simulated backend with simulated instruments, their own streams and
// an interrupt they raise themselves.
struct CliEnvironment {
    HidBackend& backend;
    Pause& pause;
    std::ostream& out;
    std::ostream& err;
    Interrupt& interrupt;
    std::span<const std::uint8_t> image;
    // What --version says of the image: the generated test image or the maker's.
    bool imageIsSynthetic = false;
    // True when the image must never reach these instruments (the generated
    // image, on real devices): update refuses and touches nothing.
    bool updateLocked = false;
    // Standard output is a terminal: progress as lines redrawn in place.
    bool terminal = false;
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    // The service record updates write to and history reads; none in most tests.
    std::optional<HistoryFile> record{};
    std::chrono::milliseconds watchInterval{500};   // status --watch
    std::chrono::milliseconds redrawInterval{200};  // progress lines on a terminal
};

}  // namespace kt17::cli

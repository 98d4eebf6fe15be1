#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kt17 {

// What the polling ticks last read from the active device: the state it had
// before an update touched it.
struct InstrumentReadings {
    std::string serial;                         // as the window shows it; empty when not read
    std::optional<std::uint8_t> firmwareState;  // the firmware state cell
    std::string firmwareVersion;                // as shown; empty when it reads as no version
};

}  // namespace kt17

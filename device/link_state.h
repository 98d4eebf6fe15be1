#pragma once

#include <cstdint>
#include <string>

#include "device/controlled_device.h"
#include "device/instrument_readings.h"

namespace kt17 {

// Connection state shared by discovery, polling and the update. Created once
// per window, so every test starts from a fresh one.
struct LinkState {
    ControlledDevice* ActiveDevice = nullptr;  // the instrument commands go to, or none
    bool SerialRead = false;        // serial number read since the last device event
    bool ConnectAnnounced = false;  // connect caption and line shown since the last arrival
    bool LinkPolled = false;        // a polling tick ran since the instrument was found
    std::string ModelText;          // start-up caption, then the model suffix "17"
    std::uint8_t ImageKind = 0;     // 17 once the instrument has been found
    // What polling read from the active device; this connection's only while
    // SerialRead is set (polling starts it afresh when it is not).
    InstrumentReadings Readings;
};

}  // namespace kt17

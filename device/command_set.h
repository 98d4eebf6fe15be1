#pragma once

#include <cstdint>

#include "device/command_exchange.h"

namespace kt17 {

// Command codes of the instrument.
inline constexpr std::uint8_t cmdReadSerial = 9;
inline constexpr std::uint8_t cmdReadOptions = 19;
inline constexpr std::uint8_t cmdWriteNumber = 20;
inline constexpr std::uint8_t cmdErasePages = 25;
inline constexpr std::uint8_t cmdReadBattery = 45;
inline constexpr std::uint8_t cmdWriteCells = 63;
inline constexpr std::uint8_t cmdWriteBlock = 68;
inline constexpr std::uint8_t cmdReadCells = 71;
inline constexpr std::uint8_t cmdReadVersion = 75;

// Configuration cells.
inline constexpr std::uint16_t cellFirmwareState = 254;  // 1 valid, 0x88 update under way
inline constexpr std::uint16_t cellCalibration = 252;    // 252..253, low byte first; 0x1133 on
inline constexpr std::uint8_t kFirmwareValid = 1;
inline constexpr std::uint8_t kFirmwareUpdating = 0x88;
inline constexpr std::uint16_t kCalibrationOn = 0x1133;

// The configuration-cell operations.
class CellOps {
public:
    CellOps(CommandExchange& exchange, Pause& pause);

    // Reads count cells from address upward into InReport[1..]. False when
    // the exchange failed or raised (swallowed, nothing logged here).
    bool ReadCell(std::uint16_t address, std::uint8_t count);

    // Writes one cell, verified, then pauses 5 ms. True unless an exception
    // was raised (then the pause is skipped); a failed write still returns
    // true, its failure having been logged by the exchange.
    bool WriteCellByte(std::uint16_t address, std::uint8_t value);

    // Whether the latest WriteCellByte's exchange returned true.
    bool lastWriteSucceeded() const { return lastWriteOk_; }

private:
    CommandExchange& exchange_;
    Pause& pause_;
    bool lastWriteOk_ = false;
};

}  // namespace kt17

#pragma once

#include <cstdint>
#include <string>

#include "cli/instrument_session.h"
#include "cli/json_line.h"

namespace kt17::cli {

// The firmware-state cell in English for JSON: "valid" (1),
// "update_broken_off" (0x88, an update began and never marked its end),
// "other" (any other value).
const char* FirmwareStateKey(std::uint8_t state);
// The same in Russian, with the value where it is not 1.
std::string FirmwareStateText(std::uint8_t state);

// The version as the window shows it, a control character as '?' so that
// an instrument's answer cannot steer the terminal.
std::string VersionForHumans(const std::string& version);

// The members of one instrument's status, added to a JSON line: path,
// serial, state, state_value, version, battery_mv, battery_low, calibrated,
// status_line (null where the tick did not get to it).
void AddStatusMembers(JsonLine& line, const InstrumentStatus& status);

// One line, as list and status --watch print an instrument.
std::string StatusLine(const InstrumentStatus& status);
// Several lines, as status prints its one instrument.
std::string StatusBlock(const InstrumentStatus& status);

}  // namespace kt17::cli

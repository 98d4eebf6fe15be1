#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/exit_code.h"
#include "cli/instrument_session.h"
#include "device/hid_transport.h"

namespace kt17::cli {

// The instruments the backend lists now, in its order.
std::vector<HidDeviceInfo> AttachedInstruments(HidBackend& backend);

// A session on one listed instrument, or why there is none.
struct Opening {
    HidDeviceInfo info;
    std::unique_ptr<InstrumentSession> session;
    OpenFailure failure = OpenFailure::None;
};
Opening OpenInstrument(const CliEnvironment& environment, const HidDeviceInfo& info);

// The instrument a command names, opened. With a path, the instrument at
// that path; otherwise the one whose serial number (as the window shows it,
// in either case) is the name, found by reading each free instrument with a
// polling tick (its status comes along); with no name, the only one
// attached.
struct Chosen {
    std::unique_ptr<InstrumentSession> session;
    std::optional<InstrumentStatus> firstStatus;  // when choosing read it already
    ExitCode problem = ExitCode::Success;         // when session is empty
    std::string message;                          // Russian, when session is empty
};
Chosen ChooseInstrument(const CliEnvironment& environment, const std::optional<std::string>& name);

bool SameSerial(const std::string& shown, const std::string& asked);

// The messages of a refused open.
std::string BusyMessage(const std::string& path);
std::string UnavailableMessage(const std::string& path);

}  // namespace kt17::cli

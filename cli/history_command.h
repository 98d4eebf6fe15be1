#pragma once

#include "cli/cli_environment.h"
#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/options.h"

namespace kt17::cli {

// kt17ctl history [--serial S] [--since DATE] [--json | --csv]: the service
// record of updates.
ExitCode RunHistory(const Options& options, const CliEnvironment& environment, Console& console);

}  // namespace kt17::cli

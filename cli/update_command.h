#pragma once

#include "cli/cli_environment.h"
#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/options.h"

namespace kt17::cli {

// kt17ctl update [--device SERIAL|PATH | --all]: the window's update of one
// instrument, or of every attached one at once, each on a thread of its own.
ExitCode RunUpdate(const Options& options, const CliEnvironment& environment, Console& console);

}  // namespace kt17::cli

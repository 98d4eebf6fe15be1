#pragma once

#include <string>
#include <vector>

#include "cli/cli_environment.h"

namespace kt17::cli {

// kt17ctl itself: arguments without the program's name (UTF-8), the
// environment it runs on; returns the exit code.
int RunKt17ctl(const std::vector<std::string>& arguments, const CliEnvironment& environment);

}  // namespace kt17::cli

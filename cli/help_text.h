#pragma once

namespace kt17::cli {

// kt17ctl --help, in Russian.
const char* HelpText();

}  // namespace kt17::cli

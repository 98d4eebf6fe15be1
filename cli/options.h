#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kt17::cli {

enum class Command { Help, Version, List, Status, Update, History };

// The command line as kt17ctl understands it. --json, --help and --version
// may stand anywhere; everything else belongs to its command.
struct Options {
    Command command = Command::Help;
    bool json = false;
    std::optional<std::string> device;  // --device SERIAL|PATH
    bool watch = false;                 // status --watch
    bool all = false;                   // update --all
    // history
    std::optional<std::string> serial;  // --serial S
    std::optional<std::string> since;   // --since DATE
    bool csv = false;
};

struct ParsedOptions {
    std::optional<Options> options;
    std::string error;  // in Russian, when options is empty
};

// arguments without the program's name, UTF-8.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

}  // namespace kt17::cli

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "device/linux/private_directory.h"
#include "record/history_file.h"

namespace kt17 {
namespace {

// An absolute path from the environment; nothing when unset, empty or relative.
std::optional<std::string> AbsolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// $HOME, or the user's entry in the password database.
std::optional<std::string> HomeDirectory() {
    if (auto home = AbsolutePathFromEnvironment("HOME")) return home;
    return PasswordDatabaseHome(::geteuid());
}

}  // namespace

HistoryFile HistoryFile::userRecord() {
    // The XDG base-directory rules: a state home that is unset, empty or
    // relative counts as unset.
    if (auto state = AbsolutePathFromEnvironment("XDG_STATE_HOME")) return HistoryFile(*state + "/kt17-updater");
    if (auto home = HomeDirectory()) return HistoryFile(*home + "/.local/state/kt17-updater");
    return HistoryFile("");
}

}  // namespace kt17

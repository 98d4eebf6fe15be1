#include "record/history_file.h"
#include "record/linux/private_directory.h"

namespace kt17 {

HistoryFile HistoryFile::userRecord() {
    // The XDG base-directory rules: a state home that is unset, empty or
    // relative counts as unset.
    if (auto state = AbsolutePathFromEnvironment("XDG_STATE_HOME")) return HistoryFile(*state + "/kt17-updater");
    if (auto home = HomeDirectory()) return HistoryFile(*home + "/.local/state/kt17-updater");
    return HistoryFile("");
}

}  // namespace kt17

#include "cli/history_command.h"

namespace kt17::cli {

ExitCode RunHistory(const Options&, const CliEnvironment&, Console& console) {
    // The service record's reader and formatters come with the record room.
    console.error("kt17ctl: журнал обновлений в этой сборке недоступен");
    return ExitCode::Failure;
}

}  // namespace kt17::cli

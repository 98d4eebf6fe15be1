/*
 * Turns the command's options into a filter, queries the update record and prints the attempts
 * found. A missing record, a date that does not parse or a failed query ends the command with a
 * message and an exit code before any attempt is printed.
 */
#include "cli/history_command.h"

#include "record/history_formats.h"
#include "record/history_reader.h"
#include "record/utc_time.h"

namespace kt17::cli {

ExitCode RunHistory(const Options& options, const CliEnvironment& environment, Console& console) {
    if (!environment.record) {
        console.error("kt17ctl: журнал обновлений в этой сборке недоступен");
        return ExitCode::Failure;
    }
    HistoryFilter filter;
    if (options.serial) filter.serial = *options.serial;
    if (options.since) {
        filter.since = ParseUtcTime(*options.since);
        if (!filter.since) {
            console.error("kt17ctl: «--since» ждёт дату ГГГГ-ММ-ДД или время ГГГГ-ММ-ДДTЧЧ:ММ:СС (UTC), а не «" +
                          *options.since + "»\nСправка: kt17ctl --help");
            return ExitCode::UsageError;
        }
    }
    const HistoryQuery query = QueryHistory(*environment.record, filter);
    if (!query.status.ok()) {
        console.error("kt17ctl: " + query.status.text());
        return ExitCode::Failure;
    }
    // Warnings go to the error stream, so CSV or JSON output stays parseable, and they leave the
    // exit code at Success.
    for (const std::string& warning : query.warnings) console.error("kt17ctl: " + warning);
    // When both flags are set, CSV wins.
    if (options.csv) {
        console.raw(HistoryCsv(query.attempts));
    } else if (options.json) {
        console.raw(HistoryJsonLines(query.attempts));
    } else {
        console.raw(HistoryTable(query.attempts));
    }
    return ExitCode::Success;
}

}  // namespace kt17::cli

/*
 * Turns the bytes of the record file into the list of attempts a query asks for. QueryHistory runs
 * the steps in order: read the file, parse it line by line, pair start and end records by attempt
 * id, then filter. Bad lines become warnings and do not stop the parse; only a failed read ends
 * the query early.
 */
#include "record/history_reader.h"

#include <map>

#include "record/ascii_case.h"
#include "record/record_json.h"

namespace kt17 {
namespace {

std::string LineWarning(std::size_t number, std::string_view what) {
    return "строка " + std::to_string(number) + " журнала обновлений " + std::string(what);
}

bool Blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

HistoryContents ParseHistory(std::string_view bytes) {
    HistoryContents contents;
    std::size_t number = 0;
    while (!bytes.empty()) {
        // Blank lines are counted too, so the number in a warning matches what an editor shows.
        ++number;
        const std::size_t end = bytes.find('\n');
        const bool ended = end != std::string_view::npos;
        std::string_view line = bytes.substr(0, ended ? end : bytes.size());
        bytes.remove_prefix(ended ? end + 1 : bytes.size());
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Blank(line)) continue;
        // Decoding is tried before looking at the line end, so a complete record that lacks only
        // its final newline is still kept.
        if (auto record = DecodeRecord(line)) {
            contents.records.push_back(std::move(*record));
        } else if (!ended) {
            // The last line, cut off by a writer that was stopped halfway.
            contents.warnings.push_back(LineWarning(number, "оборвана и пропущена"));
        } else {
            contents.warnings.push_back(LineWarning(number, "не является записью и пропущена"));
        }
    }
    return contents;
}

std::vector<UpdateAttempt> PairAttempts(const std::vector<UpdateRecord>& records) {
    std::vector<UpdateAttempt> attempts;
    std::map<std::string, std::size_t, std::less<>> byId;
    for (const UpdateRecord& record : records) {
        // The map holds positions, not pointers, because push_back may move the attempts. For a
        // new id, size() is the index the attempt gets on the next line.
        auto [it, isNew] = byId.try_emplace(record.attempt, attempts.size());
        if (isNew) attempts.push_back(UpdateAttempt{record.attempt, std::nullopt, std::nullopt});
        UpdateAttempt& attempt = attempts[it->second];
        auto& slot = record.kind == UpdateRecord::Kind::Start ? attempt.start : attempt.end;
        // A record given twice keeps its first copy.
        if (!slot) slot = record;
    }
    return attempts;
}

bool Matches(const UpdateAttempt& attempt, const HistoryFilter& filter) {
    const UpdateRecord& first = attempt.first();
    if (!filter.serial.empty() && !EqualsIgnoringAsciiCase(first.serial, filter.serial)) return false;
    // The time is that of the start record, or of the end record when there is no start; a time
    // equal to since passes.
    if (filter.since && first.time < *filter.since) return false;
    return true;
}

HistoryQuery QueryHistory(const HistoryFile& file, const HistoryFilter& filter) {
    HistoryQuery query;
    std::string bytes;
    query.status = file.read(bytes);
    if (!query.status.ok()) return query;
    HistoryContents contents = ParseHistory(bytes);
    query.warnings = std::move(contents.warnings);
    // Filtering follows pairing, so an attempt is kept or dropped whole: begun at 10:00 and ended
    // at 10:05, it is left out for since 10:02.
    for (UpdateAttempt& attempt : PairAttempts(contents.records)) {
        if (Matches(attempt, filter)) query.attempts.push_back(std::move(attempt));
    }
    return query;
}

}  // namespace kt17

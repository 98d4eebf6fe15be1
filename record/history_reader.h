#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/history_file.h"
#include "record/update_record.h"

namespace kt17 {

// The records of a record file's bytes, in file order, and a warning (in
// Russian) for each line passed over: a line that is not a record, or a
// last line cut off by a crash. Nothing that can be read is ever dropped for
// the sake of a bad line next to it.
struct HistoryContents {
    std::vector<UpdateRecord> records;
    std::vector<std::string> warnings;
};

HistoryContents ParseHistory(std::string_view bytes);

// One update attempt: its start record and its end record, either of which
// may be missing (a start without an end is an update that never told how it
// ended: a crash, a power loss, a killed program).
struct UpdateAttempt {
    std::string attempt;
    std::optional<UpdateRecord> start;
    std::optional<UpdateRecord> end;

    // The first of the two there is: the facts both carry.
    const UpdateRecord& first() const { return start ? *start : *end; }
};

// The attempts in the order of their first record; of a record given twice
// the first copy counts.
std::vector<UpdateAttempt> PairAttempts(const std::vector<UpdateRecord>& records);

struct HistoryFilter {
    std::string serial;            // this instrument's only (letter case aside); empty: all
    std::optional<UtcTime> since;  // begun at or after this time
};

bool Matches(const UpdateAttempt& attempt, const HistoryFilter& filter);

// What kt17ctl history shows: the record read, paired and filtered.
struct HistoryQuery {
    HistoryStatus status;  // when not ok, attempts is empty
    std::vector<UpdateAttempt> attempts;
    std::vector<std::string> warnings;
};

HistoryQuery QueryHistory(const HistoryFile& file, const HistoryFilter& filter = {});

}  // namespace kt17

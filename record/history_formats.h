#pragma once

#include <string>
#include <vector>

#include "record/history_reader.h"

namespace kt17 {

// The forms kt17ctl history prints. Keys and columns: record/FORMAT.md.

// A table in Russian for a terminal: one row per attempt, columns padded
// to their widest cell; control characters in the record's texts are shown
// as U+FFFD, so a record cannot steer the terminal.
std::string HistoryTable(const std::vector<UpdateAttempt>& attempts);

// One JSON object per attempt and line, start and end merged.
std::string HistoryJsonLines(const std::vector<UpdateAttempt>& attempts);

// CSV as RFC 4180 has it (CRLF line ends, fields quoted where needed), in
// UTF-8 behind a byte-order mark so that a spreadsheet reads the Cyrillic
// as Cyrillic; a heading row first. A text cell that a spreadsheet would
// take for a formula (=, +, -, @ first) is given a leading apostrophe.
std::string HistoryCsv(const std::vector<UpdateAttempt>& attempts);

// How the attempt ended, in Russian ("успешно", "прибор отключён на блоке 3000", ...).
std::string OutcomeText(const UpdateAttempt& attempt);

// The firmware before the update, in Russian ("F1.19", "F1.19 (состояние 0x88)", "—").
std::string FirmwareBeforeText(const UpdateAttempt& attempt);

}  // namespace kt17

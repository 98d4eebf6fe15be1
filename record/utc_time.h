#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kt17 {

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// "2026-12-21T10:15:30.123Z": the record's form of a time, always UTC.
std::string FormatUtcTime(UtcTime time);

// "2026-12-21 10:15:30": the same to the second, for people.
std::string FormatUtcTimeForPeople(UtcTime time);

// The record's form back; also "YYYY-MM-DD" (that day's midnight UTC) and
// "YYYY-MM-DDTHH:MM:SS" with or without fraction and "Z". Nothing for any
// other text or a date that does not exist.
std::optional<UtcTime> ParseUtcTime(std::string_view text);

}  // namespace kt17

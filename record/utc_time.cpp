/*
 * Writes UTC times as text and reads them back. Both formatters go through Split, which separates
 * the calendar date from the time of day. ParseUtcTime works from fixed positions, with Digits
 * checking each number, so it accepts no blanks, signs or shortened fields.
 */
#include "record/utc_time.h"

#include <cstdio>

namespace kt17 {
namespace {

using namespace std::chrono;

struct Parts {
    year_month_day date;
    hh_mm_ss<milliseconds> clock;
};

Parts Split(UtcTime time) {
    // floor rounds down even before 1970, which keeps the time of day from going negative: -1 ms
    // becomes 1969-12-31 and 23:59:59.999.
    const auto day = floor<days>(time);
    return {year_month_day(day), hh_mm_ss<milliseconds>(time - day)};
}

// Reads exactly count digits at text[at...]; false if any is not a digit.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    // Text that is too short fails here, before a character past its end is read.
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::string FormatUtcTime(UtcTime time) {
    const Parts p = Split(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(p.date.year()),
                  static_cast<unsigned>(p.date.month()), static_cast<unsigned>(p.date.day()),
                  static_cast<int>(p.clock.hours().count()), static_cast<int>(p.clock.minutes().count()),
                  static_cast<int>(p.clock.seconds().count()), static_cast<int>(p.clock.subseconds().count()));
    return text;
}

std::string FormatUtcTimeForPeople(UtcTime time) {
    const Parts p = Split(time);
    char text[32];
    // Milliseconds are left off, not rounded: 10:15:30.999 shows as 10:15:30.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(p.date.year()),
                  static_cast<unsigned>(p.date.month()), static_cast<unsigned>(p.date.day()),
                  static_cast<int>(p.clock.hours().count()), static_cast<int>(p.clock.minutes().count()),
                  static_cast<int>(p.clock.seconds().count()));
    return text;
}

std::optional<UtcTime> ParseUtcTime(std::string_view text) {
    int y = 0, mo = 0, d = 0;
    // Digits checks its own bounds, but the separators are indexed directly, so the length test
    // has to come before text[4] and text[7].
    if (!Digits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d)) {
        return std::nullopt;
    }
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Must come before sys_days, which would turn 2026-02-30 into 2 March.
    if (!date.ok()) return std::nullopt;
    UtcTime time = time_point_cast<milliseconds>(sys_days(date));
    if (text.size() == 10) return time;

    int h = 0, mi = 0, s = 0;
    // The text is longer than 10 here, so text[10] exists; the later separators need the test for
    // 19. A leap second, :60, is refused.
    if (text[10] != 'T' || !Digits(text, 11, 2, h) || text.size() < 19 || text[13] != ':' ||
        !Digits(text, 14, 2, mi) || text[16] != ':' || !Digits(text, 17, 2, s) || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    time += hours(h) + minutes(mi) + seconds(s);
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        int millis = 0;
        // A fraction has exactly three digits: ".5" fails here, and ".1234" leaves a 4 over that
        // fails at the end.
        if (!Digits(text, at + 1, 3, millis)) return std::nullopt;
        time += milliseconds(millis);
        at += 4;
    }
    if (at < text.size() && text[at] == 'Z') ++at;
    // Anything left over, such as an offset "+01:00", makes the whole text invalid.
    if (at != text.size()) return std::nullopt;
    return time;
}

}  // namespace kt17

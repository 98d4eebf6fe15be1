/*
 * Renders paired update attempts in three forms: an aligned terminal table, JSON lines and CSV.
 * All three walk the attempts in the order given and add one line or row for each, so sorting and
 * filtering must be done before. The table and the CSV share the Russian wording of OutcomeText,
 * while the JSON lines carry the record's own outcome and reason words. JSON and CSV both draw on
 * AttemptFacts, which merges start and end and keeps an absent fact apart from a zero. Cleaning
 * belongs to each form: Printable for the terminal, CsvCell for the spreadsheet.
 */
#include "record/history_formats.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "record/flat_json.h"

namespace kt17 {
namespace {

constexpr const char* kNone = "—";
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Digits is a minimum width, filled with zeros: 4660 with six digits gives "0x001234", and a
// larger value simply takes more. The buffer holds "0x", the eight digits a 32-bit value can need
// and the terminator.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string ReasonText(BreakReason reason) {
    switch (reason) {
    // None leaves the switch for the empty text at the end, which OutcomeText takes to mean that
    // there is no reason to add.
    case BreakReason::None: break;
    case BreakReason::WriteBitsNotSet: return "биты записи не установлены";
    case BreakReason::ExchangeFailed: return "сбой обмена с прибором";
    case BreakReason::OtherInstrument: return "подключён другой прибор";
    case BreakReason::WindowClosed: return "программа закрыта";
    case BreakReason::Restarted: return "начато новое обновление";
    case BreakReason::Interrupted: return "остановлено пользователем";
    }
    return {};
}

std::string ProgramText(const std::string& program) { return program == kProgramWindow ? "окно" : program; }

std::string DurationText(std::int64_t ms) {
    // Adding 50 before the division rounds to the nearest tenth of a second: 1250 ms gives 13
    // tenths, printed as "1,3 с" with the Russian decimal comma.
    const std::int64_t tenths = (ms + 50) / 100;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " с";
}

// Text for a terminal: control characters (C0, DEL, C1) become U+FFFD.
std::string Printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 controls U+0080 to U+009F are the byte C2 followed by 80 to 9F, so this
        // needs a look at the next byte. C2 before a higher byte, as in C2 A0, is an ordinary
        // character and passes.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            out += kReplacement;
            // The second byte of a C1 pair is skipped, so the pair becomes one replacement
            // character and leaves no stray continuation byte behind.
            if (c1) ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Characters, not bytes: every Cyrillic letter takes one column.
std::size_t Columns(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one for each character:
    // "окно" is eight bytes but four columns.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// What both the JSON lines and the CSV say of an attempt.
struct AttemptFacts {
    // A reference into the attempt, so these facts must not outlive the attempt they were made
    // from.
    const UpdateRecord& first;
    std::optional<UtcTime> started;
    std::optional<UtcTime> ended;
    std::optional<std::uint8_t> firmwareState;
    std::string firmwareVersion;
    std::optional<std::int64_t> blocksWritten;
    std::optional<std::int32_t> failedAddress;
    std::optional<std::int64_t> durationMs;

    explicit AttemptFacts(const UpdateAttempt& a) : first(a.first()) {
        if (a.start) {
            started = a.start->time;
            firmwareState = a.start->firmwareState;
            firmwareVersion = a.start->firmwareVersion;
        }
        if (a.end) {
            ended = a.end->time;
            blocksWritten = a.end->blocksWritten;
            failedAddress = a.end->failedAddress;
            durationMs = a.end->durationMs;
        }
    }
};

// Null is written only for an absent value; a zero, such as no blocks written, stays a number. The
// cast lets the one template take the 8-, 32- and 64-bit fields alike.
template <typename T>
void IntegerOrNull(JsonObjectWriter& out, std::string_view key, const std::optional<T>& value) {
    if (value) {
        out.integer(key, static_cast<std::int64_t>(*value));
    } else {
        out.null(key);
    }
}

void TimeOrNull(JsonObjectWriter& out, std::string_view key, const std::optional<UtcTime>& time) {
    if (time) {
        out.string(key, FormatUtcTime(*time));
    } else {
        out.null(key);
    }
}

// One CSV cell. Text a spreadsheet would run as a formula is kept as text.
std::string CsvCell(std::string text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        text.insert(text.begin(), '\'');
    }
    // The apostrophe goes in before this test, so a cell can get both: -a,b becomes "'-a,b" with
    // the quotes around it. A quote inside a quoted cell is doubled.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

template <typename T>
std::string NumberCell(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string TimeCell(const std::optional<UtcTime>& time) {
    return time ? FormatUtcTimeForPeople(*time) : std::string();
}

// Joins the cells as they are, so text that may hold a comma, quote or line end has to go through
// CsvCell first.
void CsvRow(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        out += cells[i];
    }
    out += "\r\n";
}

}  // namespace

std::string OutcomeText(const UpdateAttempt& attempt) {
    if (!attempt.end) return "нет записи об окончании";
    const UpdateRecord& end = *attempt.end;
    switch (end.outcome) {
    case UpdateOutcome::Success: return "успешно";
    case UpdateOutcome::EraseFailed: return "сбой очистки";
    case UpdateOutcome::BlockFailed:
        return "сбой записи блока" +
               (end.failedAddress ? " по адресу " + Hex(static_cast<std::uint32_t>(*end.failedAddress), 6) : "");
    case UpdateOutcome::Removed: return "прибор отключён на блоке " + std::to_string(end.blocksWritten);
    case UpdateOutcome::BrokenOff: {
        const std::string reason = ReasonText(end.reason);
        return reason.empty() ? "прервано" : "прервано: " + reason;
    }
    case UpdateOutcome::FinalWriteUnconfirmed: return "последняя запись не подтверждена";
    }
    return {};
}

std::string FirmwareBeforeText(const UpdateAttempt& attempt) {
    if (!attempt.start) return kNone;
    const UpdateRecord& start = *attempt.start;
    std::string text = start.firmwareVersion.empty() ? kNone : start.firmwareVersion;
    // State 1 and an absent state add nothing. State 136 is shown as 0x88, even when the version
    // is unknown and only the dash stands before it.
    if (start.firmwareState && *start.firmwareState != 1) text += " (состояние " + Hex(*start.firmwareState, 2) + ")";
    return text;
}

std::string HistoryTable(const std::vector<UpdateAttempt>& attempts) {
    std::vector<std::vector<std::string>> rows = {
        {"Начало (UTC)", "Программа", "Серийный номер", "Прошивка до", "Итог", "Блоков", "Длительность"}};
    for (const UpdateAttempt& a : attempts) {
        const UpdateRecord& first = a.first();
        // Cells are made printable before anything is measured, because a two-byte C1 control
        // turns into one replacement character and widths must be taken from the final text.
        rows.push_back({a.start ? FormatUtcTimeForPeople(a.start->time) : kNone, Printable(ProgramText(first.program)),
                        first.serial.empty() ? kNone : Printable(first.serial), Printable(FirmwareBeforeText(a)),
                        Printable(OutcomeText(a)), a.end ? std::to_string(a.end->blocksWritten) : kNone,
                        a.end ? DurationText(a.end->durationMs) : kNone});
    }
    // Sized from the heading, so each row must have as many cells as the heading has. The widths
    // need a full pass of their own before the first line can be padded.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Columns(row[i]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line += "  ";
            line += row[i];
            // The last column is not padded, which keeps blanks off the line ends. The subtraction
            // cannot go below zero, since the width is the largest count in that column.
            if (i + 1 < row.size()) line.append(widths[i] - Columns(row[i]), ' ');
        }
        out += line + "\n";
    }
    return out;
}

std::string HistoryJsonLines(const std::vector<UpdateAttempt>& attempts) {
    std::string out;
    for (const UpdateAttempt& a : attempts) {
        const AttemptFacts f(a);
        JsonObjectWriter line;
        line.string("attempt", a.attempt)
            .string("program", f.first.program)
            .string("tool_version", f.first.toolVersion)
            .string("image_sha256", f.first.imageSha256)
            .stringOrNull("serial", f.first.serial);
        TimeOrNull(line, "started", f.started);
        IntegerOrNull(line, "firmware_state", f.firmwareState);
        line.stringOrNull("firmware_version", f.firmwareVersion);
        TimeOrNull(line, "ended", f.ended);
        // The word no_end marks an attempt without an end record; its reason, end time, block
        // count, failed address and duration are then null.
        line.string("outcome", a.end ? OutcomeWord(a.end->outcome) : "no_end");
        line.stringOrNull("reason", a.end ? ReasonWord(a.end->reason) : "");
        IntegerOrNull(line, "blocks_written", f.blocksWritten);
        IntegerOrNull(line, "failed_address", f.failedAddress);
        IntegerOrNull(line, "duration_ms", f.durationMs);
        out += line.text() + "\n";
    }
    return out;
}

std::string HistoryCsv(const std::vector<UpdateAttempt>& attempts) {
    std::string out = kByteOrderMark;
    CsvRow(out, {"Начало (UTC)", "Окончание (UTC)", "Программа", "Версия программы", "SHA-256 образа",
                 "Серийный номер", "Версия прошивки до", "Состояние прошивки до", "Итог", "Записано блоков",
                 "Адрес сбоя", "Длительность (мс)", "Попытка"});
    for (const UpdateAttempt& a : attempts) {
        const AttemptFacts f(a);
        // The cells must keep the order and number of the headings above. Hex and plain number
        // cells hold no comma or quote and skip CsvCell; absent values become empty cells rather
        // than zeros.
        CsvRow(out, {TimeCell(f.started), TimeCell(f.ended), CsvCell(f.first.program), CsvCell(f.first.toolVersion),
                     CsvCell(f.first.imageSha256), CsvCell(f.first.serial), CsvCell(f.firmwareVersion),
                     f.firmwareState ? Hex(*f.firmwareState, 2) : std::string(), CsvCell(OutcomeText(a)),
                     NumberCell(f.blocksWritten),
                     f.failedAddress ? Hex(static_cast<std::uint32_t>(*f.failedAddress), 6) : std::string(),
                     NumberCell(f.durationMs), CsvCell(a.attempt)});
    }
    return out;
}

}  // namespace kt17

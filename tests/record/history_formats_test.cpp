// The forms kt17ctl history prints, read back the way their readers read
// them: a spreadsheet's CSV parser, a JSON parser, a person at a terminal.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record/flat_json.h"
#include "record/history_formats.h"
#include "tests/record/record_samples.h"

namespace kt17::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// RFC 4180 as a spreadsheet reads it: CRLF between records, quoted fields
// may hold commas, quotes (doubled) and line ends. Fails the test on a bare LF.
Rows ReadCsv(std::string_view text) {
    // One row is open from the start, and each CRLF closes a row and opens the next. So "a,b\r\n"
    // ends as {a, b} plus an empty row, which is dropped at the end.
    Rows rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Has to be tried before the closing quote below: inside quotes, "" stands for one
            // quote character, and the extra ++i steps over its second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            // A moved-from string has no promised content, so it is cleared before the next field
            // is gathered.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // No comma follows the last field of a record, so the line end has to store it.
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            // A CR with no LF after it also lands here and is kept as an ordinary character.
            EXPECT_NE(c, '\n') << "a line end outside quotes that is not CRLF";
            field += c;
        }
    }
    // Text after the last CRLF would still sit in field or in the open row, and pop_back() would
    // lose that row unnoticed.
    EXPECT_TRUE(rows.back().empty() && field.empty()) << "the last record has no CRLF";
    rows.pop_back();
    return rows;
}

// Four attempts, in the order the tests index them: a has both records and succeeds, b fails on a
// block, c has an end without a start, and d a start without an end. Changing a value here means
// changing what all three forms are expected to print.
std::vector<UpdateAttempt> Sample() {
    UpdateRecord failed = EndRecord("b", "2026-12-02T09:00:35.012Z", UpdateOutcome::BlockFailed, "SERIAL-B");
    failed.blocksWritten = 2999;
    // 0x6000 + 2999 * 16 is 72560, or 0x11B70. The CSV and the table show it padded to six digits,
    // 0x011B70, and JSON gives the plain number.
    failed.failedAddress = 0x6000 + 2999 * 16;
    failed.durationMs = 35012;
    UpdateRecord oddStart = StartRecord("b", "2026-12-02T09:00:00Z", "SERIAL-B");
    // One string that troubles each form in its own way: the leading = would start a formula in a
    // spreadsheet, the comma, quotes and line end need CSV quoting and JSON escapes, and the
    // escape sequence would clear a terminal.
    oddStart.firmwareVersion = "=1+19, \"x\"\n\x1b[2J";
    oddStart.firmwareState = 0x88;
    UpdateRecord removed = EndRecord("c", "2026-12-03T09:00:10Z", UpdateOutcome::Removed, "");
    removed.blocksWritten = 3000;
    return {
        {"a", StartRecord("a", "2026-12-01T09:00:00Z"), EndRecord("a", "2026-12-01T09:01:20Z")},
        {"b", oddStart, failed},
        {"c", std::nullopt, removed},
        {"d", StartRecord("d", "2026-12-04T09:00:00Z"), std::nullopt},
    };
}

TEST(HistoryCsv, ASpreadsheetReadsOneRowPerAttemptWithTheCyrillicIntact) {
    const std::string csv = HistoryCsv(Sample());
    // The UTF-8 byte order mark, by which a spreadsheet knows the encoding of the Cyrillic. It is
    // cut off before parsing, or it would become part of the first heading.
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const Rows rows = ReadCsv(std::string_view(csv).substr(3));
    ASSERT_EQ(rows.size(), 5u);
    // A missing value must leave an empty cell, not drop it, or the later cells would slide under
    // the wrong headings.
    for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
    EXPECT_EQ(rows[0][0], "Начало (UTC)");
    EXPECT_EQ(rows[0][8], "Итог");
    // All thirteen columns of a complete attempt. The failed address is empty after a success, and
    // 80000 is the 80 seconds from 09:00:00 to 09:01:20 in milliseconds.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2026-12-01 09:00:00", "2026-12-01 09:01:20", "window", "0.1",
                                                 std::string(64, '0'), "SERIAL-A", "F1.19", "0x01", "успешно",
                                                 "6656", "", "80000", "a"}));
    // Text from the instrument stays text: no formula, quotes and line end kept.
    EXPECT_EQ(rows[2][6], "'=1+19, \"x\"\n\x1b[2J");
    EXPECT_EQ(rows[2][7], "0x88");
    EXPECT_EQ(rows[2][8], "сбой записи блока по адресу 0x011B70");
    EXPECT_EQ(rows[2][10], "0x011B70");
    EXPECT_EQ(rows[3][0], "");
    EXPECT_EQ(rows[3][8], "прибор отключён на блоке 3000");
    // Without an end record the outcome says so in words, while the block count stays empty
    // instead of claiming 0.
    EXPECT_EQ(rows[4][8], "нет записи об окончании");
    EXPECT_EQ(rows[4][9], "");
}

TEST(HistoryJsonLines, EachAttemptIsOneObjectWithStartAndEndMerged) {
    const std::string text = HistoryJsonLines(Sample());
    std::vector<JsonObject> objects;
    // Each pass needs a line end, so the last object must have one too. A raw line end inside b's
    // firmware version would cut its object in two and fail the parse.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        auto object = ParseJsonObject(std::string_view(text).substr(at, end - at));
        ASSERT_TRUE(object.has_value()) << text.substr(at, end - at);
        objects.push_back(std::move(*object));
        at = end + 1;
    }
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].at("outcome").text, "success");
    // The sample's time has no fraction; JSON always gets milliseconds here, where the CSV shows
    // 2026-12-01 09:00:00.
    EXPECT_EQ(objects[0].at("started").text, "2026-12-01T09:00:00.000Z");
    EXPECT_EQ(objects[0].at("ended").text, "2026-12-01T09:01:20.000Z");
    EXPECT_EQ(objects[1].at("failed_address").integer, 0x6000 + 2999 * 16);
    EXPECT_EQ(objects[1].at("firmware_state").integer, 0x88);
    // The text comes back exactly as stored, without the apostrophe the CSV puts before it.
    EXPECT_EQ(objects[1].at("firmware_version").text, "=1+19, \"x\"\n\x1b[2J");
    // What c's absent start would have supplied is given as null under its usual key.
    EXPECT_EQ(objects[2].at("started").type, JsonValue::Type::Null);
    EXPECT_EQ(objects[2].at("serial").type, JsonValue::Type::Null);
    EXPECT_EQ(objects[3].at("outcome").text, "no_end");
    EXPECT_EQ(objects[3].at("blocks_written").type, JsonValue::Type::Null);
    EXPECT_EQ(objects[3].at("duration_ms").type, JsonValue::Type::Null);
}

std::vector<std::string> TableLines(const std::string& table) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find('\n', at);
        lines.push_back(table.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Where each column begins, in characters: the same on every line.
std::size_t ColumnOf(const std::string& line, const std::string& cell) {
    const std::size_t byte = line.find(cell);
    if (byte == std::string::npos) {
        // Records the failure and returns, so the remaining lines are still compared.
        ADD_FAILURE() << cell << " not in " << line;
        return 0;
    }
    std::size_t characters = 0;
    // Counts the bytes that begin a character, skipping UTF-8 continuation bytes (10xxxxxx).
    // "окно" is eight bytes but four characters, so byte offsets would differ between lines whose
    // columns do line up.
    for (std::size_t i = 0; i < byte; ++i) characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return characters;
}

TEST(HistoryTable, ARussianTableWithItsColumnsLinedUpAndNoControlCharacters) {
    const auto lines = TableLines(HistoryTable(Sample()));
    // A heading and four attempts. The line end in b's firmware version would make a sixth line if
    // it were printed raw.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("Начало (UTC)", 0), 0u);
    const std::size_t outcomeColumn = ColumnOf(lines[0], "Итог");
    EXPECT_EQ(ColumnOf(lines[1], "успешно"), outcomeColumn);
    EXPECT_EQ(ColumnOf(lines[2], "сбой записи блока по адресу 0x011B70"), outcomeColumn);
    // This attempt has no start record, so its empty cells must still be padded to full width.
    EXPECT_EQ(ColumnOf(lines[3], "прибор отключён на блоке 3000"), outcomeColumn);
    EXPECT_EQ(ColumnOf(lines[4], "нет записи об окончании"), outcomeColumn);
    // The table translates the program's name, which the CSV leaves as "window".
    EXPECT_EQ(ColumnOf(lines[1], "окно"), ColumnOf(lines[0], "Программа"));
    EXPECT_NE(lines[1].find("80,0 с"), std::string::npos);
    EXPECT_NE(lines[2].find("(состояние 0x88)"), std::string::npos);
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("\x1b\r\n"), std::string::npos) << line;
}

TEST(HistoryTable, EveryEndReadsInRussian) {
    struct Row {
        UpdateOutcome outcome;
        BreakReason reason;
        const char* text;
    };
    // Success, a failed block, a removed instrument and a missing end are read in the tests above;
    // these rows take other outcomes. For BrokenOff the reason follows a colon, and with no reason
    // the colon goes too.
    for (const Row& row : {Row{UpdateOutcome::EraseFailed, BreakReason::None, "сбой очистки"},
                           Row{UpdateOutcome::BrokenOff, BreakReason::WriteBitsNotSet,
                               "прервано: биты записи не установлены"},
                           Row{UpdateOutcome::BrokenOff, BreakReason::OtherInstrument, "прервано: подключён другой прибор"},
                           Row{UpdateOutcome::BrokenOff, BreakReason::WindowClosed, "прервано: программа закрыта"},
                           Row{UpdateOutcome::BrokenOff, BreakReason::None, "прервано"},
                           Row{UpdateOutcome::FinalWriteUnconfirmed, BreakReason::None,
                               "последняя запись не подтверждена"}}) {
        UpdateRecord end = EndRecord("x", "2026-12-01T09:00:00Z", row.outcome);
        end.reason = row.reason;
        // No start record is given, so the wording has to come from the end record alone.
        EXPECT_EQ(OutcomeText({"x", std::nullopt, end}), row.text);
    }
}

}  // namespace
}  // namespace kt17::test

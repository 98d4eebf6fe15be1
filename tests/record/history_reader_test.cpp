// Reading the record back: a bad line never hides its neighbours, a torn last
// line is passed over with a warning, starts pair with their ends, and the
// filters kt17ctl offers pick by instrument and date.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record/history_reader.h"
#include "record/record_json.h"
#include "tests/record/record_samples.h"

namespace kt17::test {
namespace {

// A "\n" follows every record, the last one too, so whatever a test appends to the result begins a
// line of its own.
std::string Lines(const std::vector<UpdateRecord>& records) {
    std::string bytes;
    for (const auto& r : records) bytes += EncodeRecord(r) + "\n";
    return bytes;
}

// The sign carries the kind, so "a+" is a start and "a-" an end, and one comparison checks order
// and kind together.
std::vector<std::string> Ids(const std::vector<UpdateRecord>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.attempt + (r.kind == UpdateRecord::Kind::Start ? "+" : "-"));
    return ids;
}

const UpdateRecord kStartA = StartRecord("a", "2026-12-01T09:00:00Z");
const UpdateRecord kEndA = EndRecord("a", "2026-12-01T09:01:30Z");
const UpdateRecord kStartB = StartRecord("b", "2026-12-02T09:00:00Z", "SERIAL-B");

TEST(HistoryLines, ATornLastLineIsPassedOverWithAWarningAndHidesNothing) {
    const std::string torn = EncodeRecord(EndRecord("b", "2026-12-02T09:01:00Z"));
    const HistoryContents read = ParseHistory(Lines({kStartA, kEndA, kStartB}) + torn.substr(0, 30));
    EXPECT_EQ(Ids(read.records), (std::vector<std::string>{"a+", "a-", "b+"}));
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_EQ(read.warnings[0], "строка 4 журнала обновлений оборвана и пропущена");
}

// A whole record whose line end did not make it is not torn.
TEST(HistoryLines, AWholeLastRecordWithoutItsLineEndCounts) {
    std::string bytes = Lines({kStartA, kEndA});
    // Only the "\n" goes; the closing brace stays, so the record is still complete.
    bytes.pop_back();
    const HistoryContents read = ParseHistory(bytes);
    EXPECT_EQ(Ids(read.records), (std::vector<std::string>{"a+", "a-"}));
    EXPECT_TRUE(read.warnings.empty());
}

TEST(HistoryLines, GarbageLinesAnywhereAreEachPassedOverWithAWarning) {
    const std::string bytes = "garbage first\n" + Lines({kStartA}) + std::string(12, '\0') + "\n" + "{\"record\":\"end\"}\n" +
                              "\n   \n" + Lines({kEndA}) + "\xff\xfe binary\r\n" + Lines({kStartB});
    const HistoryContents read = ParseHistory(bytes);
    EXPECT_EQ(Ids(read.records), (std::vector<std::string>{"a+", "a-", "b+"}));
    EXPECT_EQ(read.warnings, (std::vector<std::string>{"строка 1 журнала обновлений не является записью и пропущена",
                                                       "строка 3 журнала обновлений не является записью и пропущена",
                                                       "строка 4 журнала обновлений не является записью и пропущена",
                                                       "строка 8 журнала обновлений не является записью и пропущена"}));
}

TEST(HistoryLines, WindowsLineEndsRead) {
    std::string bytes;
    for (const auto& r : {kStartA, kEndA}) bytes += EncodeRecord(r) + "\r\n";
    EXPECT_EQ(ParseHistory(bytes).records.size(), 2u);
}

TEST(Attempts, StartsPairWithTheirEndsInTheOrderBegun) {
    // b's end came after c began; a's start was lost; c never ended.
    const UpdateRecord startC = StartRecord("c", "2026-12-03T09:00:00Z");
    // Five records make three attempts: the second kStartB joins the b already there instead of
    // opening a fourth. With its start lost, a takes its place from its end.
    const auto attempts = PairAttempts({kEndA, kStartB, startC, EndRecord("b", "2026-12-03T09:05:00Z"), kStartB});
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].attempt, "a");
    EXPECT_FALSE(attempts[0].start.has_value());
    EXPECT_EQ(attempts[0].end, kEndA);
    EXPECT_EQ(attempts[1].start, kStartB);
    ASSERT_TRUE(attempts[1].end.has_value());
    EXPECT_EQ(attempts[2].start, startC);
    EXPECT_FALSE(attempts[2].end.has_value());
}

TEST(Attempts, FiltersPickByInstrumentAndByDateBegun) {
    // Attempts a and c share the default serial SERIAL-A, so the serial and the date each split
    // the three differently.
    const auto attempts = PairAttempts({kStartA, kEndA, kStartB, StartRecord("c", "2026-12-03T00:00:00Z")});
    auto picked = [&](const HistoryFilter& filter) {
        std::vector<std::string> ids;
        for (const auto& a : attempts) {
            if (Matches(a, filter)) ids.push_back(a.attempt);
        }
        return ids;
    };
    EXPECT_EQ(picked({}), (std::vector<std::string>{"a", "b", "c"}));
    // The serial matches whatever its letter case.
    EXPECT_EQ(picked({"serial-a", std::nullopt}), (std::vector<std::string>{"a", "c"}));
    // An empty serial sets no limit. The day alone means its midnight, so b, begun at 09:00 that
    // day, is in and a, from the day before, is out.
    EXPECT_EQ(picked({"", ParseUtcTime("2026-12-02")}), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(picked({"SERIAL-A", ParseUtcTime("2026-12-02")}), (std::vector<std::string>{"c"}));
    // A serial must match whole; the part that all three share picks none.
    EXPECT_TRUE(picked({"SERIAL", std::nullopt}).empty());
}

}  // namespace
}  // namespace kt17::test

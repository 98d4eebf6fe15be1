// One record per line of JSON: what is written reads back the same, and a
// line that is not a record is told apart however it came to be.

#include <string>

#include <gtest/gtest.h>

#include "record/record_json.h"

namespace kt17::test {
namespace {

UpdateRecord SampleStart() {
    UpdateRecord r;
    r.kind = UpdateRecord::Kind::Start;
    r.attempt = "0123456789abcdef0123456789abcdef";
    r.time = *ParseUtcTime("2026-12-21T10:15:30.123Z");
    r.program = kProgramWindow;
    r.toolVersion = "0.1";
    r.imageSha256 = std::string(64, 'a');
    r.serial = "21436587A9CBED0F10325476";
    r.firmwareState = 0x88;
    r.firmwareVersion = "F1.19";
    return r;
}

UpdateRecord SampleEnd() {
    // Whatever an end does not carry must be cleared here, as the copy brings the start's firmware
    // fields along.
    UpdateRecord r = SampleStart();
    r.kind = UpdateRecord::Kind::End;
    r.firmwareState.reset();
    r.firmwareVersion.clear();
    r.outcome = UpdateOutcome::BlockFailed;
    r.blocksWritten = 2999;
    // This comes to 24576 + 47984 = 72560, using the same 2999 as blocksWritten.
    r.failedAddress = 0x6000 + 2999 * 16;
    r.durationMs = 35012;
    return r;
}

TEST(RecordJson, StartAndEndReadBackAsWritten) {
    for (const UpdateRecord& r : {SampleStart(), SampleEnd()}) {
        const std::string line = EncodeRecord(r);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(DecodeRecord(line), r) << line;
    }
    // The exact text pins key names, order and number form (0x88 is written as 136). Reading back
    // alone would still pass if encoder and decoder changed together.
    EXPECT_EQ(EncodeRecord(SampleStart()),
              "{\"v\":1,\"record\":\"start\",\"attempt\":\"0123456789abcdef0123456789abcdef\","
              "\"time\":\"2026-12-21T10:15:30.123Z\",\"program\":\"window\",\"tool_version\":\"0.1\","
              "\"image_sha256\":\"" + std::string(64, 'a') + "\",\"serial\":\"21436587A9CBED0F10325476\","
              "\"firmware_state\":136,\"firmware_version\":\"F1.19\"}");
}

// Texts from the instrument go into the record as they are, quotes, line
// ends, control characters and all, and still make one line.
TEST(RecordJson, AnyTextStaysOnOneLineAndComesBackWhole) {
    UpdateRecord r = SampleStart();
    // The literal has nine characters; the length of 10 takes in its closing zero byte, so a NUL
    // inside the text is tested as well.
    r.firmwareVersion = std::string("F\"1\\\n\r\t\x1b\x7f", 10) + "ÿ Прибор 😀";
    r.serial.clear();
    r.firmwareState.reset();
    const std::string line = EncodeRecord(r);
    EXPECT_EQ(line.find_first_of(std::string("\n\r\x1b", 3)), std::string::npos);
    EXPECT_EQ(DecodeRecord(line), r);
}

struct Line {
    const char* name;
    std::string text;
};

class NotARecord : public ::testing::TestWithParam<Line> {};

TEST_P(NotARecord, IsRefused) { EXPECT_FALSE(DecodeRecord(GetParam().text).has_value()) << GetParam().text; }

// An end record, because the rows below alter its outcome and block count as well as the keys that
// both kinds share.
const std::string kGood = EncodeRecord(SampleEnd());

// Changes the first match only. If from is not in the text, replace() throws, so a renamed key
// cannot leave a row testing an unspoilt record.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Each row spoils one good line in one way or is no record at all. February 30 has a day number
// that fits other months, so the date must be checked against the calendar. The doubled record and
// the trailing bytes demand that nothing follows the closing brace.
INSTANTIATE_TEST_SUITE_P(
    Lines, NotARecord,
    ::testing::Values(
        Line{"Empty", ""}, Line{"Garbage", "%%% not json"}, Line{"Array", "[1,2]"},
        Line{"CutInTheMiddle", kGood.substr(0, kGood.size() / 2)},
        Line{"CutBeforeTheBrace", kGood.substr(0, kGood.size() - 1)},
        Line{"TwoRecordsOnALine", kGood + kGood}, Line{"TrailingJunk", kGood + "x"},
        Line{"ZerosOfAPowerLoss", std::string(40, '\0')},
        Line{"ZerosAfterARecord", kGood + std::string(8, '\0')},
        Line{"NoKind", Replaced(kGood, "\"record\":\"end\",", "")},
        Line{"UnknownKind", Replaced(kGood, "\"record\":\"end\"", "\"record\":\"middle\"")},
        Line{"NoAttempt", Replaced(kGood, "\"attempt\":\"0123456789abcdef0123456789abcdef\",", "")},
        Line{"BadTime", Replaced(kGood, "2026-12-21T10:15:30.123Z", "2026-02-30T10:15:30.123Z")},
        Line{"UnknownOutcome", Replaced(kGood, "block_failed", "exploded")},
        Line{"NumberAsText", Replaced(kGood, "\"blocks_written\":2999", "\"blocks_written\":\"2999\"")},
        Line{"NegativeBlocks", Replaced(kGood, "\"blocks_written\":2999", "\"blocks_written\":-1")},
        Line{"KeyTwice", Replaced(kGood, "\"v\":1,", "\"v\":1,\"v\":1,")},
        Line{"NotUtf8", Replaced(kGood, "window", "win\xff")},
        Line{"LoneSurrogate", Replaced(kGood, "window", "win\\ud800")}),
    [](const ::testing::TestParamInfo<Line>& row) { return std::string(row.param.name); });

// A later version may add keys, nested ones among them, and reasons.
TEST(RecordJson, WhatALaterVersionAddsIsPassedOver) {
    // The unknown reason reads as none, so the result equals SampleEnd(), which sets no reason. An
    // unknown outcome, by contrast, refuses the whole line in the rows above.
    const std::string later = Replaced(Replaced(kGood, "\"v\":1,", "\"v\":2,\"extra\":{\"a\":[1,{\"b\":null}],\"c\":1.5e3},"),
                                       "\"reason\":null", "\"reason\":\"cosmic_ray\"");
    EXPECT_EQ(DecodeRecord(later), SampleEnd());
}

TEST(UtcTime, ReadsTheRecordsFormAndDays) {
    // A day alone is its midnight.
    EXPECT_EQ(FormatUtcTime(*ParseUtcTime("2026-12-21")), "2026-12-21T00:00:00.000Z");
    // 2024 is a leap year, so February 29 stands, while 2025-02-29 is refused below. The fraction
    // and the Z may be left out.
    EXPECT_EQ(FormatUtcTime(*ParseUtcTime("2024-02-29T23:59:59")), "2024-02-29T23:59:59.000Z");
    // The fraction is cut, not rounded: 05.678 shows as 05.
    EXPECT_EQ(FormatUtcTimeForPeople(*ParseUtcTime("1999-01-02T03:04:05.678Z")), "1999-01-02 03:04:05");
    // Seconds are required once a time is given, hour 24 is refused, and a fraction of one digit
    // is not accepted.
    for (const char* bad : {"", "2026-13-01", "2025-02-29", "2026-12-21T24:00:00", "2026-12-21 10:00:00",
                            "2026-12-21T10:00", "21.12.2026", "2026-12-21T10:00:00.1Z", "2026-12-21T10:00:00Zx"}) {
        EXPECT_FALSE(ParseUtcTime(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace kt17::test

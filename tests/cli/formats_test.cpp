// The pieces of kt17ctl's output that must be exact: the image digest and
// the JSON lines, whatever bytes an instrument answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/json_line.h"
#include "cli/options.h"
#include "cli/sha256.h"

namespace kt17::cli {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Sha256, MatchesTheStandardsVectorsAcrossTheBlockBoundaries) {
    EXPECT_EQ(Sha256Hex(Bytes("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(Bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the block, padding takes a second one.
    EXPECT_EQ(Sha256Hex(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(std::vector<std::uint8_t>(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(JsonLine, EscapesWhatWouldBreakTheLineAndKeepsUtf8) {
    const std::string answered{'F', '\0', '"', '\\', '\n', '\x7F'};
    EXPECT_EQ(JsonLine().text("version", answered).text("text", "Сбой чтения").str(),
              R"({"version":"F\u0000\"\\\n\u007F","text":"Сбой чтения"})");
    EXPECT_EQ(JsonLine().number("blocks", 6656).flag("low", false).null("address").decimal("s", 1.25, 1).str(),
              R"({"blocks":6656,"low":false,"address":null,"s":1.2})");
}

struct OptionRow {
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
};

class Options : public ::testing::TestWithParam<OptionRow> {};

TEST_P(Options, AreTakenOrRefusedAsAWhole) {
    EXPECT_EQ(ParseOptions(GetParam().arguments).options.has_value(), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Kt17ctl, Options,
    ::testing::Values(OptionRow{"JsonBeforeTheCommand", {"--json", "list"}, true},
                      OptionRow{"DeviceWithEquals", {"status", "--device=/dev/hidraw3", "--watch"}, true},
                      OptionRow{"HelpAnywhere", {"update", "--frob", "--help"}, false},
                      OptionRow{"HelpAlone", {"--help"}, true},
                      OptionRow{"DeviceWithoutValue", {"update", "--device"}, false},
                      OptionRow{"WatchOnUpdate", {"update", "--watch"}, false},
                      OptionRow{"AllOnStatus", {"status", "--all"}, false},
                      OptionRow{"TwoCommands", {"list", "status"}, false},
                      OptionRow{"NoCommand", {}, false},
                      OptionRow{"HistoryFilters", {"history", "--serial", "AB", "--since", "2026-01-01", "--csv"}, true},
                      OptionRow{"CsvAndJson", {"history", "--csv", "--json"}, false},
                      OptionRow{"VersionWithACommand", {"list", "--version"}, false}),
    [](const ::testing::TestParamInfo<OptionRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17::cli

// The pieces of kt17ctl's output that must be exact: the JSON lines,
// whatever bytes an instrument answered, and the options.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/json_line.h"
#include "cli/options.h"

namespace kt17::cli {
namespace {

TEST(JsonLine, EscapesWhatWouldBreakTheLineAndKeepsUtf8) {
    // Built from single characters because a plain string literal would end at the zero byte and
    // lose the four characters after it.
    const std::string answered{'F', '\0', '"', '\\', '\n', '\x7F'};
    EXPECT_EQ(JsonLine().text("version", answered).text("text", "Сбой чтения").str(),
              R"({"version":"F\u0000\"\\\n\u007F","text":"Сбой чтения"})");
    // 1.25 is exact in binary, so one decimal is a true tie between 1.2 and 1.3; the expected text
    // fixes it at 1.2.
    EXPECT_EQ(JsonLine().number("blocks", 6656).flag("low", false).null("address").decimal("s", 1.25, 1).str(),
              R"({"blocks":6656,"low":false,"address":null,"s":1.2})");
}

// Records only whether a command line is taken, not the message given for a refusal.
struct OptionRow {
    const char* name;
    std::vector<std::string> arguments;
    bool accepted;
};

class Options : public ::testing::TestWithParam<OptionRow> {};

TEST_P(Options, AreTakenOrRefusedAsAWhole) {
    // No options come back at all when any part is refused: --help alone is accepted without a
    // command, but it does not rescue a line that also holds --frob, and an empty line is refused.
    EXPECT_EQ(ParseOptions(GetParam().arguments).options.has_value(), GetParam().accepted);
}

// The rows pair near neighbours, such as --watch on status and on update.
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

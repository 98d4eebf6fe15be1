#include "status/numeric_test.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kt17 {
namespace {

struct NumericCase {
    std::string text;
    bool passes;
};

// Shows every character that is not plain printable as \xNN, so table rows
// read the same in any terminal.
void PrintTo(const NumericCase& c, std::ostream* os) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *os << '"';
    for (char ch : c.text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code >= 0x20 && code < 0x7F) {
            *os << ch;
        } else {
            *os << "\\x" << kHex[code >> 4] << kHex[code & 0x0F];
        }
    }
    *os << '"';
}

// The row's text spelt out in the letters a test name may hold: letters and
// digits stay, every other character becomes a word ("-7" reads
// "Text_Minus_7", "" reads "Empty").
std::string NameOf(const ::testing::TestParamInfo<NumericCase>& row) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    bool inWord = false;
    for (char ch : row.param.text) {
        const auto code = static_cast<unsigned char>(ch);
        if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            if (!name.empty() && !inWord) name += '_';
            name += ch;
            inWord = true;
            continue;
        }
        if (!name.empty()) name += '_';
        inWord = false;
        switch (ch) {
            case ' ': name += "Space"; break;
            case '\t': name += "Tab"; break;
            case '\0': name += "Nul"; break;
            case '+': name += "Plus"; break;
            case '-': name += "Minus"; break;
            case '$': name += "Dollar"; break;
            case '.': name += "Dot"; break;
            default: name += std::string("Byte") + kHex[code >> 4] + kHex[code & 0x0F];
        }
    }
    return name.empty() ? "Empty" : "Text_" + name;
}

class NumericTestTable : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericTestTable, JudgesTheWholeText) {
    EXPECT_EQ(PassesNumericTest(GetParam().text), GetParam().passes) << '"' << GetParam().text << '"';
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Syntax, NumericTestTable,
    ::testing::Values(
        // decimal, signs and leading spaces
        NumericCase{"119", true}, NumericCase{"0", true}, NumericCase{"007", true},
        NumericCase{" -7", true}, NumericCase{"+5", true}, NumericCase{"   12", true},
        NumericCase{"  +0", true},
        // hexadecimal prefixes, digits of either case
        NumericCase{"$1F", true}, NumericCase{"$ab", true}, NumericCase{"x1F", true},
        NumericCase{"XfF", true}, NumericCase{"0x1", true}, NumericCase{"0XAb", true},
        NumericCase{"-$F", true}, NumericCase{" +x0", true},
        // the text ends at its first character of code 0
        NumericCase{"1\0"s, true}, NumericCase{"12\0"s, true}, NumericCase{"1\0x"s, true},
        NumericCase{"\0"s, false}, NumericCase{"\0" "12"s, false}, NumericCase{" \0" "1"s, false},
        // nothing, or nothing but a sign or a prefix
        NumericCase{"", false}, NumericCase{" ", false}, NumericCase{"   ", false},
        NumericCase{"+", false}, NumericCase{"-", false}, NumericCase{" +", false},
        NumericCase{"$", false}, NumericCase{"x", false}, NumericCase{"0x", false},
        NumericCase{"0X", false}, NumericCase{"+0x", false},
        // anything else anywhere
        NumericCase{"1 ", false}, NumericCase{"1.1", false}, NumericCase{".19", false},
        NumericCase{"1a", false}, NumericCase{"$1G", false}, NumericCase{"0x1g", false},
        NumericCase{"+-1", false}, NumericCase{"--1", false}, NumericCase{"- 1", false},
        NumericCase{"0$1", false}, NumericCase{"$0x1", false}, NumericCase{"00x1", false},
        NumericCase{"\t1", false}, NumericCase{"1\t", false}, NumericCase{"h1", false},
        NumericCase{"\xFF\xFF\xFF", false}, NumericCase{"\xA0" "12", false},
        NumericCase{"\xB9\xB9\xB9", false}),
    NameOf);

// Longer than any integer type holds: only the syntax is judged, so it neither
// overflows nor wraps round into a wrong verdict.
TEST(NumericTest, HandlesTextsOfAnyLength) {
    EXPECT_TRUE(PassesNumericTest(std::string(100000, '9')));
    EXPECT_TRUE(PassesNumericTest(std::string(5000, ' ') + "-$" + std::string(5000, 'f')));
    EXPECT_FALSE(PassesNumericTest(std::string(100000, '9') + "z"));
    EXPECT_FALSE(PassesNumericTest(std::string(100000, ' ')));
}

}  // namespace
}  // namespace kt17

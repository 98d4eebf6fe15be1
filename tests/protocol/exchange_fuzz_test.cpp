// Many calls against an instrument that answers garbage over a link that
// drops transfers and reports odd lengths: whatever comes back, a call stays
// within its bounds, says only the exchange's own lines, and touches no byte
// outside the two report buffers. (fuzz/exchange_fuzzer.cpp draws the same
// calls from a fuzzer's input.)
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "tests/protocol/garbage_exchange.h"

namespace kt17::test {
namespace {

TEST(ExchangeFuzz, RandomAnswersStayWithinTheBounds) {
    std::mt19937 device(20261221u);
    GarbageExchange exchange([&device](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(device);
    });
    std::mt19937 random(7u);
    for (int call = 0; call < 20000; ++call) {
        const std::uint8_t code = kToolCodes[random() % std::size(kToolCodes)];
        const auto verify = static_cast<std::uint8_t>(random() % 3);  // 2 counts as off
        for (std::size_t i = 1; i < report::Code; ++i)
            if (random() % 4 == 0) exchange.buffers().OutReport[i] = static_cast<std::uint8_t>(random());
        std::string wrong;
        for (const std::string& line : exchange.call(code, verify)) wrong += "  " + line + "\n";
        ASSERT_EQ(wrong, "") << "call " << call << " (code " << int{code} << ", verify " << int{verify} << ")";
    }
    EXPECT_TRUE(exchange.sawTrue);
    EXPECT_TRUE(exchange.sawFalse);
    EXPECT_TRUE(exchange.sawBox);
}

}  // namespace
}  // namespace kt17::test

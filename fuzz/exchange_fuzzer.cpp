// The command exchange against a device whose every answer the input
// chooses (lengths, failed transfers, bytes delivered, status, echo): each
// call of a run must stay inside the exchange's bounds of sends, transfers,
// pauses, log lines and boxes, and keep what a true result promises.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tests/protocol/garbage_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    kt17::test::GarbageExchange exchange(kt17::fuzz::pickFrom(input));
    for (int call = 0; call < 64 && input.remaining_bytes() > 0; ++call) {
        const auto code = kt17::test::kToolCodes[input.ConsumeIntegralInRange<std::size_t>(
            0, std::size(kt17::test::kToolCodes) - 1)];
        const auto verify = input.ConsumeIntegralInRange<std::uint8_t>(0, 2);
        // A caller writes a few bytes of its own before each call.
        for (int changes = input.ConsumeIntegralInRange<int>(0, 6); changes > 0; --changes) {
            const auto at = input.ConsumeIntegralInRange<std::size_t>(1, kt17::report::Code - 1);
            exchange.buffers().OutReport[at] = input.ConsumeIntegral<std::uint8_t>();
        }
        kt17::fuzz::requireNone(exchange.call(code, verify), "call " + std::to_string(call) + ", code " +
                                                                  std::to_string(code) + ", verify " +
                                                                  std::to_string(verify));
    }
    return 0;
}

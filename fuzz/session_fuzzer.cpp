// Whole update sessions over the simulated instrument, their event script
// (faults on the wire, the plug pulled and put back, other devices' scans,
// a second instrument, input reports, clicks, events inside boxes) read from
// the input. A session that breaks one of its checks (update_session.h:
// success only over a flash that holds the image, blocks only inside
// 0x6000..0x1FFF0 and after this update's erase, erases of pages 12..63,
// only the state cell written, with 0x88 or 1, no silent halt, ...) ends the
// run as a crash with its script.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "tests/firmware/update_session.h"

namespace {

using kt17::test::Event;
using kt17::test::Kind;
using kt17::test::Script;
using kt17::test::When;

Event readEvent(FuzzedDataProvider& input) {
    Event event;
    event.when = static_cast<When>(input.ConsumeIntegralInRange<int>(0, 4));
    event.kind = static_cast<Kind>(input.ConsumeIntegralInRange<int>(0, static_cast<int>(Kind::Ticks)));
    switch (event.when) {
        case When::Frame: event.at = input.ConsumeIntegralInRange<int>(1, 40); break;
        case When::Block: {
            // Now and then a block whose stale answer would pass for its own.
            const auto& twins = kt17::test::blocksSummingAsTheirPredecessor();
            if (!twins.empty() && input.ConsumeIntegralInRange<int>(0, 7) == 0) {
                event.at = twins[input.ConsumeIntegralInRange<std::size_t>(0, twins.size() - 1)];
            } else {
                event.at = input.ConsumeIntegralInRange<int>(0, kt17::test::blockCount() - 1);
            }
            break;
        }
        case When::Mark: event.at = input.ConsumeIntegralInRange<int>(1, 2); break;
        case When::Step: event.at = input.ConsumeIntegralInRange<int>(1, 2 * kt17::test::kUpdateLength); break;
        case When::Box: event.at = input.ConsumeIntegralInRange<int>(1, 3); break;
    }
    event.n = input.ConsumeIntegralInRange<int>(0, 9);
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Script script;
    const int options = input.ConsumeIntegralInRange<int>(0, 15);
    script.optionByte = options == 0 ? 0x00 : options == 1 ? 0xE1 : 0xE0;
    script.failErase = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    script.boxDelivers = input.ConsumeBool();
    script.events.push_back({When::Step, 0, Kind::Click});
    const int events = input.ConsumeIntegralInRange<int>(0, 10);
    for (int i = 0; i < events && input.remaining_bytes() > 0; ++i) script.events.push_back(readEvent(input));

    kt17::test::Session session(script);
    session.run();
    const std::string verdict = session.verdict();
    if (!verdict.empty()) kt17::fuzz::brokenProperty(kt17::test::describe(script) + "violations:\n" + verdict);
    return 0;
}

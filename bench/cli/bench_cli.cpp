// What kt17ctl's update costs over the simulated instrument, against the
// floor the transfers themselves set: a whole update (kt17ctl update, from
// its first polling tick to its last) as a ratio to 6656 feature pairs (one
// set and one get) timed through the same backend in the same run, at zero
// latency and at 0.3 ms per transfer; and four instruments at once (update
// --all) against one alone. Prints figures; not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "bench/cli/cli_bench.h"
#include "cli/exit_code.h"
#include "device/thread_sleep_pause.h"
#include "sim/manual_event_loop.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"

namespace {

using namespace std::chrono;
using kt17::bench::kBlocks;
using kt17::bench::Seconds;

constexpr std::uint16_t kVendor = 0xFF4D;
constexpr std::uint16_t kProduct = 0xF524;

struct Bench {
    kt17::sim::ManualEventLoop loop;
    kt17::sim::SimBackend backend{loop};
    std::vector<std::shared_ptr<kt17::sim::SimInstrument>> instruments;

    explicit Bench(int count, microseconds delay) {
        for (int i = 0; i < count; ++i) {
            auto instrument = std::make_shared<kt17::sim::SimInstrument>();
            instrument->serial[11] = static_cast<std::uint8_t>(i);
            instrument->setTransferDelay(delay);
            backend.plug(kVendor, kProduct, instrument);
            instruments.push_back(instrument);
        }
    }
};

// The update's transfer floor through an open handle of the simulated
// backend.
Seconds FeaturePairs(microseconds delay) {
    Bench bench(1, delay);
    const auto listed = bench.backend.enumerate();
    return kt17::bench::TimeFeaturePairs(*bench.backend.open(listed.front()));
}

// Real sleeps, as the program takes them, and their sum: the exchange's own
// pauses (5 ms after each state-cell write) are the protocol's, not kt17ctl's.
class SummedPause final : public kt17::Pause {
public:
    void pause(milliseconds duration) override {
        const auto start = steady_clock::now();
        sleeper_.pause(duration);
        const std::lock_guard lock(mutex_);
        total_ += steady_clock::now() - start;
    }
    Seconds total() const { return total_; }

private:
    kt17::ThreadSleepPause sleeper_;
    std::mutex mutex_;
    Seconds total_{0};
};

struct UpdateTime {
    Seconds whole{0};
    Seconds paused{0};  // of it, in the protocol's pauses (summed over the instruments)
};

// kt17ctl update (or update --all) as the program runs it: real pauses, the
// output going to a pipe (JSON events).
UpdateTime Update(int instruments, microseconds delay) {
    Bench bench(instruments, delay);
    SummedPause pause;
    const Seconds whole = kt17::bench::TimeKt17ctlUpdate(bench.backend, pause, instruments, "bench_cli");
    const UpdateTime elapsed{whole, pause.total()};
    for (const auto& instrument : bench.instruments) {
        if (instrument->blocksWritten() != kBlocks) {
            std::fprintf(stderr, "bench_cli: an instrument took %d blocks\n", instrument->blocksWritten());
            std::exit(1);
        }
    }
    return elapsed;
}

// Runs a and b in turn, rounds times, and keeps the best of each: on a busy
// machine that is what the code costs, and both saw the same moments.
template <typename A, typename B>
auto BestInTurn(int rounds, A a, B b) {
    auto bestA = a();
    auto bestB = b();
    for (int i = 1; i < rounds; ++i) {
        const auto nextA = a();
        const auto nextB = b();
        if (nextA < bestA) bestA = nextA;
        if (nextB.whole < bestB.whole) bestB = nextB;
    }
    return std::make_pair(bestA, bestB);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("kt17ctl update over the simulated instrument (best of %d runs each, taken in turn)\n", rounds);
    for (const microseconds delay : {microseconds(0), microseconds(300)}) {
        const auto [pairs, update] =
            BestInTurn(rounds, [&] { return FeaturePairs(delay); }, [&] { return Update(1, delay); });
        const Seconds own = update.whole - update.paused;
        std::printf("  %3lld us per transfer: 6656 feature pairs %7.3f s (%.2f us each); whole update %7.3f s, "
                    "ratio %.3f (goal <= 1.10); without the protocol's own pauses (%.3f s) %.3f\n",
                    static_cast<long long>(delay.count()), pairs.count(), pairs.count() / kBlocks * 1e6,
                    update.whole.count(), update.whole.count() / pairs.count(), update.paused.count(),
                    own.count() / pairs.count());
    }
    const microseconds delay(300);
    struct Whole {
        UpdateTime time;
        bool operator<(const Whole& other) const { return time.whole < other.time.whole; }
    };
    const auto [one, four] =
        BestInTurn(rounds, [&] { return Whole{Update(1, delay)}; }, [&] { return Update(4, delay); });
    std::printf("  300 us per transfer: one instrument %.3f s, four at once (update --all) %.3f s, "
                "ratio %.3f (goal <= 1.3)\n",
                one.time.whole.count(), four.whole.count(), four.whole.count() / one.time.whole.count());
    return 0;
}

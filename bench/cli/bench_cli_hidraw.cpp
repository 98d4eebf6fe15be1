// kt17ctl's whole update through the real hidraw backend, against emulated
// hidraw nodes (umockdev: run it as tests/hidraw/own-mounts umockdev-wrapper
// bench_cli_hidraw, as the rig's suites run): the update against
// 6656 feature pairs through the same node in the same run, at zero latency
// and at 0.3 ms per transfer, and four instruments at once against one.
// umockdev answers every node's ioctls on one worker thread, so instruments
// that the kernel would serve side by side take turns here. Prints figures;
// not a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bench/cli/cli_bench.h"
#include "device/linux/hid_backend.h"
#include "device/thread_sleep_pause.h"
#include "tests/hidraw/hidraw_testbed.h"
#include "tests/hidraw/locked_instrument.h"

namespace {

using namespace std::chrono;
using kt17::bench::kBlocks;
using kt17::bench::Seconds;

struct Rig {
    std::deque<kt17::hidraw::LockedInstrument> instruments;  // outlive the testbed
    kt17::hidraw::HidrawTestbed testbed;

    Rig(int count, microseconds delay) {
        for (int i = 0; i < count; ++i) {
            auto& instrument = instruments.emplace_back();
            instrument.with([&](kt17::sim::SimInstrument& d) {
                d.serial[11] = static_cast<std::uint8_t>(i);
                d.setTransferDelay(delay);
            });
            testbed.plug(instrument);
        }
    }
};

Seconds FeaturePairs(microseconds delay) {
    Rig rig(1, delay);
    kt17::NativeHidBackend backend;
    const auto listed = backend.enumerate();
    auto handle = backend.open(listed.front());
    if (!handle) {
        std::fprintf(stderr, "bench_cli_hidraw: the emulated node does not open\n");
        std::exit(1);
    }
    return kt17::bench::TimeFeaturePairs(*handle);
}

Seconds Update(int instruments, microseconds delay) {
    Rig rig(instruments, delay);
    kt17::NativeHidBackend backend;
    kt17::ThreadSleepPause pause;
    return kt17::bench::TimeKt17ctlUpdate(backend, pause, instruments, "bench_cli_hidraw");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    std::printf("kt17ctl update through the hidraw backend over umockdev's emulated nodes (best of %d runs)\n", rounds);
    for (const microseconds delay : {microseconds(0), microseconds(300)}) {
        Seconds pairs = Seconds::max();
        Seconds update = Seconds::max();
        for (int i = 0; i < rounds; ++i) {
            pairs = std::min(pairs, FeaturePairs(delay));
            update = std::min(update, Update(1, delay));
        }
        std::printf("  %3lld us per transfer: 6656 feature pairs %7.3f s (%.1f us each); whole update %7.3f s, "
                    "ratio %.3f (goal <= 1.10)\n",
                    static_cast<long long>(delay.count()), pairs.count(), pairs.count() / kBlocks * 1e6,
                    update.count(), update.count() / pairs.count());
    }
    Seconds one = Seconds::max();
    Seconds four = Seconds::max();
    for (int i = 0; i < rounds; ++i) {
        one = std::min(one, Update(1, microseconds(300)));
        four = std::min(four, Update(4, microseconds(300)));
    }
    std::printf("  300 us per transfer: one instrument %.3f s, four at once (update --all) %.3f s, ratio %.3f "
                "(goal <= 1.3; umockdev serves every node on one thread)\n",
                one.count(), four.count(), four.count() / one.count());
    return 0;
}

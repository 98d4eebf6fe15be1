// A whole update against the simulated instrument, driven by the native
// window's timers and message loop, measured against the floor the timer
// alone sets: a bare chain of 6656 re-armed 1 ms timers run in the same
// process just before; with transfer cost, N x (tick + 2 x transfer). Also
// against the floor of the system's own window timer, which stops at 10 ms.
// Prints figures; not a test.
//
//   bench_update [transfer delay in microseconds, default 300]

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bench/update/update_bench.h"
#include "ui/ui_event_loop.h"
#include "ui/win/form_timer.h"
#include "ui/win/message_loop.h"

int main(int argc, char** argv) {
    using namespace kt17::bench;
    const long delayUs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    constexpr double kWindowTimerFloorSeconds = kBlocks * 0.010;

    kt17::UiEventLoop events;
    const Loop loop{[&](std::function<void()> call) { events.post(std::move(call)); },
                    [] { kt17::RunMessageLoop(); }, [] { PostQuitMessage(0); }};
    RunAll<kt17::FormTimer>(loop, delayUs, [&](const UpdateRun& run) {
        std::printf("%-28s %.1fx faster than the %.1f s floor of a 10 ms window timer\n", "",
                    kWindowTimerFloorSeconds / run.seconds, kWindowTimerFloorSeconds);
    });
    std::fflush(stdout);
    return 0;
}

// A whole update against the simulated instrument, driven by the window's
// real timers, measured against the floor the timers alone set: a bare chain
// of 6656 re-armed 1 ms timers run in the same process just before. With
// transfer cost, the floor is N x (tick + 2 x transfer), one set and one get
// per block. Prints figures; not a test.
//
//   bench_update [transfer delay in microseconds, default 300]

#include <sys/prctl.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QMetaObject>

#include "bench/update/update_bench.h"
#include "ui/qt/form_timer.h"

int main(int argc, char** argv) {
    using namespace kt17::bench;
    const long delayUs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    // Default timer slack (50 us) would add to every 1 ms tick and every
    // simulated transfer alike; the figures are about the tool, not the slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    QCoreApplication app(argc, argv);

    const Loop loop{[&](std::function<void()> call) {
                        QMetaObject::invokeMethod(&app, std::move(call), Qt::QueuedConnection);
                    },
                    [&] { QCoreApplication::exec(); }, [&] { QCoreApplication::quit(); }};
    RunAll<kt17::FormTimer>(loop, delayUs);
    return 0;
}

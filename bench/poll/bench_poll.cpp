// Runs many polling ticks against the simulated instrument through the real
// exchange and prints the CPU time per tick and what that is, at one tick per
// 500 ms, as a share of one core. The transfer costs of a real USB link are
// not in it: this is the tool's own work per tick.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "sim/direct_device.h"
#include "sim/sim_instrument.h"
#include "status/polling_cycle.h"
#include "tests/support/recording_view.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    if (ticks <= 0) {
        std::fprintf(stderr, "usage: bench_poll [ticks > 0]\n");
        return 2;
    }

    kt17::sim::SimInstrument instrument;
    instrument.setCell(kt17::cellFirmwareState, kt17::kFirmwareValid);
    kt17::sim::DirectDevice device(instrument);
    device.CheckOut();
    kt17::LinkState link;
    link.ActiveDevice = &device;
    kt17::ReportBuffers buffers;
    kt17::test::RecordingView view;
    kt17::test::CountingPause pause;
    kt17::test::RecordingBoxes boxes;
    kt17::CommandExchange exchange(buffers, link, view, pause, boxes);
    kt17::CellOps cells(exchange, pause);
    kt17::PollingCycle cycle(link, buffers, exchange, cells, view);

    cycle.Timer1Timer();  // the connection's first tick reads the serial number; idle ticks do not
    instrument.clearReceived();

    const double start = cpuSeconds();
    for (long i = 0; i < ticks; ++i) {
        cycle.Timer1Timer();
        instrument.clearReceived();  // the instrument's record would otherwise grow without end
    }
    const double perTick = (cpuSeconds() - start) / static_cast<double>(ticks);

    constexpr double kTickInterval = 0.5;  // seconds between Timer1 ticks
    std::printf("ticks measured:            %ld\n", ticks);
    std::printf("status line:               %s\n", view.label1.c_str());
    std::printf("CPU time per tick:         %.3f us\n", perTick * 1e6);
    std::printf("idle polling share of core: %.6f %%\n", perTick / kTickInterval * 100.0);
    return 0;
}

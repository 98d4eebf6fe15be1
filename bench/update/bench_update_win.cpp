// A whole update against the simulated instrument, driven by the native
// window's timers and message loop, measured against the floor the timer
// alone sets: a bare chain of 6656 re-armed 1 ms timers run in the same
// process just before. With transfer cost, the floor is N x (tick + 2 x
// transfer), one set and one get per block. Prints figures; not a test.
//
//   bench_update [transfer delay in microseconds, default 300]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "firmware/firmware_image.h"
#include "firmware/handler_gate.h"
#include "firmware/update_sequence.h"
#include "sim/direct_device.h"
#include "sim/sim_instrument.h"
#include "tests/support/recording_view.h"
#include "ui/form_timer_win.h"
#include "ui/message_loop_win.h"
#include "ui/ui_event_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlocks = 6656;
// The system's own window timer stops at 10 ms: the floor of an update paced by it.
constexpr double kWindowTimerFloorSeconds = kBlocks * 0.010;

class SleepingPause final : public kt17::Pause {
public:
    void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The recording window with the window's own timers in place of recording ones.
class TimedView final : public kt17::test::RecordingView {
public:
    kt17::FormTimer t1{500, true};
    kt17::FormTimer t2{1, false};
    kt17::FormTimer t3{2, false};
    kt17::TimerSwitch& Timer1() override { return t1; }
    kt17::TimerSwitch& Timer2() override { return t2; }
    kt17::TimerSwitch& Timer3() override { return t3; }
};

double bareChainSeconds() {
    kt17::FormTimer timer(1, false);
    int ticks = 0;
    timer.setHandler([&] {
        timer.setEnabled(false);
        if (++ticks < kBlocks) {
            timer.setEnabled(true);
        } else {
            PostQuitMessage(0);
        }
    });
    const auto start = Clock::now();
    timer.setEnabled(true);
    kt17::RunMessageLoop();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct UpdateRun {
    double seconds = 0;
    double inHandlers = 0;  // time spent inside Timer2's ticks
    int blocks = 0;
    bool flashMatches = false;
    int stateCell = 0;
};

UpdateRun updateSeconds(std::chrono::microseconds transferDelay) {
    kt17::UiEventLoop loop;
    kt17::sim::SimInstrument instrument;
    instrument.setTransferDelay(transferDelay);
    kt17::sim::DirectDevice device(instrument);
    device.CheckOut();
    kt17::LinkState link;
    link.ActiveDevice = &device;
    link.ImageKind = kt17::kImageModel;
    kt17::ReportBuffers buffers;
    TimedView view;
    view.t1.setEnabled(false);
    SleepingPause pause;
    kt17::test::RecordingBoxes boxes;
    kt17::CommandExchange exchange(buffers, link, view, pause, boxes);
    kt17::CellOps cells(exchange, pause);
    kt17::UpdateSequence update(link, buffers, exchange, cells, view, boxes, kt17::FirmwareImage());
    kt17::HandlerGate gate(update, view.t2, view.t3,
                           [&](kt17::HandlerGate::Tick t) { loop.post([&gate, t] { gate.runPosted(t); }); });
    auto endIfDone = [&] {
        if (!view.t2.enabled() && !view.t3.enabled()) PostQuitMessage(0);
    };
    double inHandlers = 0;
    view.t2.setHandler([&] {
        const auto entered = Clock::now();
        gate.Timer2Timer();
        inHandlers += std::chrono::duration<double>(Clock::now() - entered).count();
        endIfDone();
    });
    view.t3.setHandler([&] {
        gate.Timer3Timer();
        endIfDone();
    });

    const auto start = Clock::now();
    gate.B1Click();
    kt17::RunMessageLoop();
    UpdateRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.inHandlers = inHandlers;
    run.blocks = instrument.blocksWritten();
    const auto flash = instrument.flash().subspan(static_cast<std::size_t>(kt17::kFirstAddress));
    const auto image = kt17::FirmwareImage();
    run.flashMatches = std::equal(image.begin(), image.end(), flash.begin());
    run.stateCell = instrument.cell(kt17::cellFirmwareState);
    return run;
}

void print(const char* name, const UpdateRun& run, double floor) {
    std::printf("%-28s %8.3f s  floor %8.3f s  ratio %.4f  (blocks %d, flash %s, state cell %d)\n", name,
                run.seconds, floor, run.seconds / floor, run.blocks,
                run.flashMatches ? "equals the image" : "DIFFERS", run.stateCell);
    std::printf("%-28s per block: %.4f ms inside the tick, %.4f ms between ticks; %.1fx faster than the "
                "10 ms window timer's %.1f s\n",
                "", run.inHandlers / kBlocks * 1e3, (run.seconds - run.inHandlers) / kBlocks * 1e3,
                kWindowTimerFloorSeconds / run.seconds, kWindowTimerFloorSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const long delayUs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;

    const double chain = bareChainSeconds();
    const double tick = chain / kBlocks;
    std::printf("bare chain of %d re-armed 1 ms timers: %.3f s (%.4f ms per tick)\n", kBlocks, chain, tick * 1e3);

    print("(a) zero-latency instrument", updateSeconds(std::chrono::microseconds(0)), chain);

    const double transfer = static_cast<double>(delayUs) * 1e-6;
    const double floorB = kBlocks * (tick + 2 * transfer);
    char name[64];
    std::snprintf(name, sizeof name, "(b) %ld us per transfer", delayUs);
    print(name, updateSeconds(std::chrono::microseconds(delayUs)), floorB);
    std::fflush(stdout);
    return 0;
}

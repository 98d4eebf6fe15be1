#pragma once

// What the update benchmarks of both windows share: a whole update against
// the simulated instrument on the window's own timers and event loop, the
// bare chain of re-armed 1 ms timers it is measured against, the figures.
// Each platform's main gives its timer type and its loop.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/event_loop.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "firmware/firmware_image.h"
#include "firmware/handler_gate.h"
#include "firmware/update_sequence.h"
#include "sim/direct_device.h"
#include "sim/sim_instrument.h"
#include "tests/support/recording_view.h"

namespace kt17::bench {

using Clock = std::chrono::steady_clock;
inline constexpr int kBlocks = 6656;

// The window's event loop as a benchmark drives it.
struct Loop {
    std::function<void(std::function<void()>)> post;  // a call on the loop, after what is queued
    std::function<void()> run;                         // until quit
    std::function<void()> quit;
};

// The benchmark's loop as the update gate posts to it.
class GateLoop final : public EventLoop {
public:
    explicit GateLoop(const Loop& loop) : loop_(loop) {}
    void post(std::function<void()> call) override { loop_.post(std::move(call)); }

private:
    const Loop& loop_;
};

class SleepingPause final : public Pause {
public:
    void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The recording window with the window's own timers in place of recording ones.
template <typename Timer>
class TimedView final : public test::RecordingView {
public:
    Timer t1{500, true};
    Timer t2{1, false};
    Timer t3{2, false};
    TimerSwitch& Timer1() override { return t1; }
    TimerSwitch& Timer2() override { return t2; }
    TimerSwitch& Timer3() override { return t3; }
};

template <typename Timer>
double BareChainSeconds(const Loop& loop) {
    Timer timer(1, false);
    int ticks = 0;
    timer.setHandler([&] {
        timer.setEnabled(false);
        if (++ticks < kBlocks) {
            timer.setEnabled(true);
        } else {
            loop.quit();
        }
    });
    const auto start = Clock::now();
    timer.setEnabled(true);
    loop.run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct UpdateRun {
    double seconds = 0;
    double inHandlers = 0;  // time spent inside Timer2's ticks
    int blocks = 0;
    bool flashMatches = false;
    int stateCell = 0;
};

template <typename Timer>
UpdateRun RunUpdate(const Loop& loop, std::chrono::microseconds transferDelay) {
    sim::SimInstrument instrument;
    instrument.setTransferDelay(transferDelay);
    sim::DirectDevice device(instrument);
    device.CheckOut();
    LinkState link;
    link.ActiveDevice = &device;
    link.ImageKind = kImageModel;
    ReportBuffers buffers;
    TimedView<Timer> view;
    SleepingPause pause;
    test::RecordingBoxes boxes;
    CommandExchange exchange(buffers, link, view, pause, boxes);
    CellOps cells(exchange, pause);
    UpdateSequence update(link, buffers, exchange, cells, view, boxes, FirmwareImage());
    GateLoop gateLoop(loop);
    HandlerGate gate(update, view.t2, view.t3, gateLoop);
    auto endIfDone = [&] {
        if (!view.t2.enabled() && !view.t3.enabled()) loop.quit();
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
    loop.run();
    UpdateRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.inHandlers = inHandlers;
    run.blocks = instrument.blocksWritten();
    const auto flash = instrument.flash().subspan(static_cast<std::size_t>(kFirstAddress));
    const auto image = FirmwareImage();
    run.flashMatches = std::equal(image.begin(), image.end(), flash.begin());
    run.stateCell = instrument.cell(cellFirmwareState);
    return run;
}

inline void Print(const char* name, const UpdateRun& run, double floor) {
    std::printf("%-28s %8.3f s  floor %8.3f s  ratio %.4f  (blocks %d, flash %s, state cell %d)\n", name,
                run.seconds, floor, run.seconds / floor, run.blocks,
                run.flashMatches ? "equals the image" : "DIFFERS", run.stateCell);
    std::printf("%-28s per block: %.4f ms inside the tick, %.4f ms between ticks\n", "",
                run.inHandlers / kBlocks * 1e3, (run.seconds - run.inHandlers) / kBlocks * 1e3);
}

// The chain, then (a) an instrument that answers at once and (b) one that
// spends delayUs in every transfer, whose floor adds one set and one get per
// block; more(run) adds to what is printed of each run.
template <typename Timer>
void RunAll(const Loop& loop, long delayUs, const std::function<void(const UpdateRun&)>& more = {}) {
    const double chain = BareChainSeconds<Timer>(loop);
    const double tick = chain / kBlocks;
    std::printf("bare chain of %d re-armed 1 ms timers: %.3f s (%.4f ms per tick)\n", kBlocks, chain, tick * 1e3);

    const UpdateRun a = RunUpdate<Timer>(loop, std::chrono::microseconds(0));
    Print("(a) zero-latency instrument", a, chain);
    if (more) more(a);

    const double transfer = static_cast<double>(delayUs) * 1e-6;
    char name[64];
    std::snprintf(name, sizeof name, "(b) %ld us per transfer", delayUs);
    const UpdateRun b = RunUpdate<Timer>(loop, std::chrono::microseconds(delayUs));
    Print(name, b, kBlocks * (tick + 2 * transfer));
    if (more) more(b);
}

}  // namespace kt17::bench

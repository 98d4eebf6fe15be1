#include "firmware/handler_gate.h"

#include "device/guarded_call.h"

namespace kt17 {

HandlerGate::HandlerGate(UpdateHandlers& handlers, TimerSwitch& timer2, TimerSwitch& timer3, EventLoop& loop)
    : handlers_(handlers), timer2_(timer2), timer3_(timer3), scope_(loop) {}

void HandlerGate::B1Click() {
    if (running()) return;
    run(&UpdateHandlers::B1Click);
}

void HandlerGate::Timer2Timer() { tick(Tick::Timer2); }

void HandlerGate::Timer3Timer() { tick(Tick::Timer3); }

void HandlerGate::tick(Tick which) {
    // The timer's own tick stands for a deferred one still on its way.
    (which == Tick::Timer2 ? posted2_ : posted3_) = false;
    runTick(which);
}

void HandlerGate::runPosted(Tick which) {
    bool& posted = which == Tick::Timer2 ? posted2_ : posted3_;
    if (!posted) return;  // superseded by the timer's own tick
    posted = false;
    runTick(which);
}

void HandlerGate::runTick(Tick which) {
    // A stopped timer never ticks, not even a tick queued before it stopped.
    if (!timerOf(which).enabled()) return;
    if (running()) {
        (which == Tick::Timer2 ? deferred2_ : deferred3_) = true;
        return;
    }
    run(which == Tick::Timer2 ? &UpdateHandlers::Timer2Timer : &UpdateHandlers::Timer3Timer);
}

void HandlerGate::run(void (UpdateHandlers::*handler)()) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    };
    {
        Depth entered(depth_);
        (handlers_.*handler)();
    }
    if (!running()) handOverDeferred();
}

void HandlerGate::handOverDeferred() {
    for (Tick which : {Tick::Timer2, Tick::Timer3}) {
        bool& deferred = which == Tick::Timer2 ? deferred2_ : deferred3_;
        if (!deferred) continue;
        deferred = false;
        if (!timerOf(which).enabled()) continue;
        (which == Tick::Timer2 ? posted2_ : posted3_) = true;
        post(which);
    }
}

void HandlerGate::post(Tick which) {
    // The deferred tick runs from the event loop once the handler that held
    // it off has returned, guarded like a tick of the timer itself.
    scope_.post([this, which] { RunGuardedAs(nullptr, [this, which] { runPosted(which); }); });
}

TimerSwitch& HandlerGate::timerOf(Tick which) const {
    return which == Tick::Timer2 ? timer2_ : timer3_;
}

}  // namespace kt17

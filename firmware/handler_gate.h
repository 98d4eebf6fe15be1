#pragma once

#include "device/event_loop.h"
#include "device/form_view.h"
#include "firmware/update_handlers.h"

namespace kt17 {

// Keeps the update's handlers from being entered again while one of them is
// still running, as happens when a message box opened inside one runs its
// own event loop. A timer tick that arrives meanwhile is remembered (one per
// timer, so never doubled) and, once the outermost handler has returned,
// posted to the event loop if its timer is still enabled, to run from there
// guarded like a tick of the timer itself. A timer's own tick that runs first
// supersedes the posted one, so a deferred tick is never run twice; one still
// queued when the gate goes is dropped. A click that arrives meanwhile is
// dropped: the button can be pressed again.
//
// The window routes B1's click and the ticks of Timer2 and Timer3 through the
// gate's methods, never straight to the handlers.
class HandlerGate : public UpdateHandlers {
public:
    enum class Tick { Timer2, Timer3 };

    HandlerGate(UpdateHandlers& handlers, TimerSwitch& timer2, TimerSwitch& timer3, EventLoop& loop);

    void B1Click() override;
    void Timer2Timer() override;
    void Timer3Timer() override;
    // A deferred tick, as the gate's posted call runs it.
    void runPosted(Tick which);

    bool running() const { return depth_ > 0; }

private:
    void tick(Tick which);
    void runTick(Tick which);
    void run(void (UpdateHandlers::*handler)());
    void handOverDeferred();
    void post(Tick which);
    TimerSwitch& timerOf(Tick which) const;

    UpdateHandlers& handlers_;
    TimerSwitch& timer2_;
    TimerSwitch& timer3_;
    // Deferred ticks queued on the loop die with the gate.
    LoopScope scope_;
    int depth_ = 0;
    bool deferred2_ = false;
    bool deferred3_ = false;
    bool posted2_ = false;
    bool posted3_ = false;
};

}  // namespace kt17

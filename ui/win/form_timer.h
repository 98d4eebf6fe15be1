#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "device/form_view.h"

namespace kt17 {

class ThreadTimers;

// A message-driven timer with the Enabled semantics the handlers rely on:
// enabling a running timer changes nothing, enabling a stopped one starts its
// interval from that moment, and a stopped timer never ticks, not even with a
// tick that fell due before it was stopped. A timer shorter than 100 ms keeps
// its interval to a small part of a millisecond, also at 1 ms, where the
// system's window timers stop at 10 ms; a longer one takes its ticks from
// the system's window timer, as any program's timers do.
//
// A tick is run on the UI thread by whichever comes first once it is due:
//  - a message loop of ours (RunMessageLoop, PumpOnce), which stays awake
//    while a precise timer's tick is close and runs it itself, as the
//    system's own loop makes its timer messages when one is due;
//  - a message that a waiter thread of a precise timer posts when the tick
//    falls due, or for a coarse timer the system's own timer message, so
//    ticks go on inside any other loop, a message box's modal loop included.
//    One such message at a time: ticks that fall due while one waits are
//    folded into it, as the system folds its own timer messages.
// One handler at a time, guarded. Create, use and destroy it on the UI thread.
class FormTimer final : public TimerSwitch {
public:
    using Clock = std::chrono::steady_clock;

    FormTimer(int intervalMs, bool enabled);
    ~FormTimer() override;
    FormTimer(const FormTimer&) = delete;
    FormTimer& operator=(const FormTimer&) = delete;

    void setHandler(std::function<void()> handler);
    int interval() const { return intervalMs_; }
    // Kept close to its interval (a short one): the loops stay awake for its
    // ticks and its waiter watches the clock before each. A coarse timer's
    // tick may come a little late, and it costs nothing while it waits.
    bool precise() const;

    void setEnabled(bool enabled) override;
    bool enabled() const override { return enabled_; }

    // For the loops: when the next tick falls due (Clock::time_point::max()
    // while stopped), and running it once it has.
    Clock::time_point nextDue() const;
    bool runIfDue();

private:
    class Schedule;
    void onTickMessage();
    void onSystemTimer();

    int intervalMs_;
    bool enabled_ = false;
    std::function<void()> handler_;
    ThreadTimers& threadTimers_;
    std::unique_ptr<Schedule> schedule_;
};

}  // namespace kt17

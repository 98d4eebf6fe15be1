#pragma once

#include <atomic>
#include <chrono>
#include <vector>

namespace kt17 {

class FormTimer;

// The timers of one UI thread, as that thread's message loops of ours see
// them: when the next tick falls due and running ticks that have. It exists
// per thread while the thread has timers and holds nothing but the timers
// alive on it, so every test starts with what it creates itself.
class ThreadTimers {
public:
    using Clock = std::chrono::steady_clock;

    static ThreadTimers& current();

    void add(FormTimer& timer);
    void remove(FormTimer& timer);

    // When the next tick of a precise timer falls due: the loops stay awake
    // for those and run them. Coarse ticks reach them as the system's timer
    // messages.
    Clock::time_point nextPreciseDue() const;
    // Runs one tick of a precise timer that has fallen due; true when it ran one.
    bool runDue();

    // While a loop of ours is awake for a close tick it says so here, and the
    // timers' waiters leave the tick to it instead of posting a message.
    void markLoopAwake(Clock::time_point until) { loopAwakeUntil_.store(until.time_since_epoch().count()); }
    bool loopAwakeAt(Clock::time_point moment) const {
        return moment.time_since_epoch().count() < loopAwakeUntil_.load();
    }

private:
    std::vector<FormTimer*> timers_;
    std::size_t nextToRun_ = 0;  // round robin, so no timer starves another
    std::atomic<Clock::rep> loopAwakeUntil_{0};
};

}  // namespace kt17

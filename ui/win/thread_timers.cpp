#include "ui/win/thread_timers.h"

#include <algorithm>

#include "ui/win/form_timer.h"

namespace kt17 {

ThreadTimers& ThreadTimers::current() {
    // One per UI thread; it only lists the timers alive on that thread.
    thread_local ThreadTimers timers;
    return timers;
}

void ThreadTimers::add(FormTimer& timer) { timers_.push_back(&timer); }

void ThreadTimers::remove(FormTimer& timer) {
    std::erase(timers_, &timer);
    nextToRun_ = 0;
}

ThreadTimers::Clock::time_point ThreadTimers::nextPreciseDue() const {
    Clock::time_point next = Clock::time_point::max();
    for (const FormTimer* timer : timers_) {
        if (timer->precise()) next = std::min(next, timer->nextDue());
    }
    return next;
}

bool ThreadTimers::runDue() {
    const std::size_t count = timers_.size();
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t at = (nextToRun_ + step) % count;
        FormTimer* timer = timers_[at];
        if (timer->precise() && timer->nextDue() <= Clock::now()) {
            nextToRun_ = (at + 1) % count;
            // The handler may destroy timers (and so change the list): the
            // timer is not touched after it returns.
            return timer->runIfDue();
        }
    }
    return false;
}

}  // namespace kt17

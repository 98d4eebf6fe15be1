/*
 * Runs posted calls on whichever thread drives the loop. Posting threads push onto the queue and
 * signal; runUntil() drains it, tests its condition, then sleeps until a post or a short timeout.
 */
#include "sim/manual_event_loop.h"

#include <utility>


namespace kt17::sim {

void ManualEventLoop::post(std::function<void()> call) {
    calls_.push(std::move(call));
    { std::lock_guard lock(mutex_); }
    posted_.notify_all();
}

int ManualEventLoop::runPending() {
    int ran = 0;
    while (calls_.runOne()) ++ran;
    return ran;
}

bool ManualEventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Draining and testing come before the clock is read, so a deadline of 0 still runs what
        // is queued.
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // Tested once more, as another thread may have met the condition since the test above.
        if (std::chrono::steady_clock::now() >= end) return done();
        // Woken by a post, or after a millisecond for conditions that change
        // without one (another thread's progress).
        posted_.wait_for(lock, std::chrono::milliseconds(1), [this] { return calls_.size() > 0; });
    }
}

void ManualEventLoop::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

std::size_t ManualEventLoop::queued() const {
    return calls_.size();
}

}  // namespace kt17::sim

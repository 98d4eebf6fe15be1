#include "sim/manual_event_loop.h"

#include <utility>

#include "device/guarded_call.h"

namespace kt17::sim {

void ManualEventLoop::post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    posted_.notify_all();
}

bool ManualEventLoop::runOne() {
    std::function<void()> call;
    {
        std::lock_guard lock(mutex_);
        if (calls_.empty()) return false;
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    RunGuardedAs("posted call", call);
    return true;
}

int ManualEventLoop::runPending() {
    int ran = 0;
    while (runOne()) ++ran;
    return ran;
}

bool ManualEventLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        runPending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (std::chrono::steady_clock::now() >= end) return done();
        // Woken by a post, or after a millisecond for conditions that change
        // without one (another thread's progress).
        posted_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !calls_.empty(); });
    }
}

void ManualEventLoop::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

std::size_t ManualEventLoop::queued() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

}  // namespace kt17::sim

/*
 * Keeps posted calls in order and counts the wake-ups agreed but not yet handled, topping them up
 * on each push and each run.
 */
#include "device/call_queue.h"

#include <utility>

#include "device/guarded_call.h"

namespace kt17 {

CallQueue::CallQueue(Wake wake) : wake_(std::move(wake)) {}

void CallQueue::push(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    wakeForWaitingCalls();
}

bool CallQueue::runOne() {
    std::function<void()> call;
    {
        std::lock_guard lock(mutex_);
        if (wakesInFlight_ > 0) --wakesInFlight_;
        if (calls_.empty()) return false;
        call = std::move(calls_.front());
        calls_.pop_front();
        wakeForWaitingCalls();
    }
    // Runs with the mutex released, so the call may push further calls without deadlocking.
    RunGuardedAs("posted call", call);
    return true;
}

std::size_t CallQueue::size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

void CallQueue::wakeForWaitingCalls() {
    while (wakesInFlight_ < calls_.size() && wake_()) ++wakesInFlight_;
}

}  // namespace kt17

#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kt17 {

// The calls posted to an event loop and not yet run, behind a mutex: pushed
// from any thread, run one at a time, guarded, on the loop's thread, in the
// order pushed. Each waiting call is covered by one wake-up of the loop that
// owns the queue: wake asks that loop to call runOne once later and says
// whether it agreed; a refused wake-up is asked for again with the next push
// or run. wake is called with the queue locked: it must only hand the
// wake-up over, never run a call itself.
class CallQueue {
public:
    using Wake = std::function<bool()>;

    explicit CallQueue(Wake wake);
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    void push(std::function<void()> call);
    // One wake-up handled: runs the oldest waiting call, guarded. False when
    // none was waiting.
    bool runOne();
    std::size_t size() const;

private:
    // Called with the mutex held.
    void wakeForWaitingCalls();

    Wake wake_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    std::size_t wakesInFlight_ = 0;
};

}  // namespace kt17

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "device/call_queue.h"
#include "device/event_loop.h"

namespace kt17::sim {

// An event loop a test drives by hand: posted calls wait until the test (or
// a handler standing in for a message box's loop) runs them. Posting is safe
// from any thread; running happens on the thread that calls run*.
class ManualEventLoop final : public EventLoop {
public:
    void post(std::function<void()> call) override;

    // Runs queued calls, and those they queue, until none is left. Returns
    // how many ran.
    int runPending();

    // Runs queued calls as they come until done() holds or the deadline
    // passes; true when done() held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

    // Runs queued calls as they come for this long.
    void runFor(std::chrono::milliseconds duration);

    std::size_t queued() const;

private:
    // Waits on posted_ under mutex_; a post takes mutex_ before it notifies,
    // so a wake-up is never lost between the check and the wait.
    std::mutex mutex_;
    std::condition_variable posted_;
    // The calls wait for run*, not for a wake-up: every one is granted.
    CallQueue calls_{[] { return true; }};
};

}  // namespace kt17::sim

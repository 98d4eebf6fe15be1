#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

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
    bool runOne();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace kt17::sim

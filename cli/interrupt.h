#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kt17::cli {

// The user's request to stop (Ctrl+C, SIGTERM). Raised from any thread (the
// platform's signal or console-control thread, a test); the sessions look
// at it between blocks and between status reads, and a wait ends at once
// when it comes.
class Interrupt {
public:
    void raise();
    bool raised() const { return raised_.load(); }
    // Waits this long unless raised meanwhile; true when raised.
    bool waitFor(std::chrono::milliseconds duration);

private:
    std::atomic<bool> raised_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace kt17::cli

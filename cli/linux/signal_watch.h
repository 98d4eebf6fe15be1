#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

#include "cli/interrupt.h"

namespace kt17::cli {

// SIGINT and SIGTERM, taken by a thread of their own (sigwait): the first
// raises the interrupt, so the sessions stop at their next block boundary;
// a second ends the program at once (exit code 130), the instruments staying
// updatable. Construct it before any other thread starts, so every thread
// inherits the signals blocked.
class SignalWatch {
public:
    explicit SignalWatch(Interrupt& interrupt);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    void watch();

    Interrupt& interrupt_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kt17::cli

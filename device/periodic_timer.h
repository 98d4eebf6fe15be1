#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kt17 {

// A tick every interval from the event loop of the thread that makes it (the
// UI thread): a Qt timer on Linux, the system's window timer on Windows, so
// it ticks inside a message box too. Coarse: a tick may come late, and ticks
// missed while the thread was busy fold into one. Silent until start();
// create, start and destroy it on that thread.
class PeriodicTimer {
public:
    PeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick);
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    void start();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace kt17

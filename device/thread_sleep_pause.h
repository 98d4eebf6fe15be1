#pragma once

#include <chrono>
#include <thread>

#include "device/exchange_services.h"

namespace kt17 {

// The exchange's pause on a real instrument: it blocks the UI thread and
// handles no events, so no tick or device event can run inside an exchange.
class ThreadSleepPause final : public Pause {
public:
    void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace kt17

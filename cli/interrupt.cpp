/*
 * Sets the stop flag and wakes timed waits.
 */
#include "cli/interrupt.h"

namespace kt17::cli {

void Interrupt::raise() {
    {
        // Without the lock, the flag could change between a waiter's check and its sleep, losing
        // the wake-up.
        const std::lock_guard lock(mutex_);
        raised_ = true;
    }
    changed_.notify_all();
}

bool Interrupt::waitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return raised_.load(); });
}

}  // namespace kt17::cli

/*
 * Makes queued calls check a shared flag, which the scope's destructor clears, before they run.
 */
#include "device/event_loop.h"

#include <utility>

namespace kt17 {

LoopScope::LoopScope(EventLoop& loop) : loop_(loop), alive_(std::make_shared<bool>(true)) {}

LoopScope::~LoopScope() { *alive_ = false; }

std::function<void()> LoopScope::bind(std::function<void()> call) const {
    // Captures the flag, not this, which may be gone.
    return [alive = alive_, call = std::move(call)] {
        if (*alive) call();
    };
}

void LoopScope::post(std::function<void()> call) { loop_.post(bind(std::move(call))); }

}  // namespace kt17

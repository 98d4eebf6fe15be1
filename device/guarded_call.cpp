#include "device/guarded_call.h"

namespace kt17 {

void RunGuarded(const std::function<void()>& handler) noexcept {
    if (!handler) {
        return;
    }
    // Dropped silently on purpose: the handlers' own error paths have
    // already said what the user needs to know.
    RunGuardedAs(nullptr, handler);
}

}  // namespace kt17

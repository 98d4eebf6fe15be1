#include "ui/guarded_call.h"

namespace kt17 {

void RunGuarded(const std::function<void()>& handler) noexcept {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (...) {
        // Dropped on purpose: an exception unwinding through Qt's event
        // dispatch is undefined behaviour, and the handlers' own error paths
        // have already said what the user needs to know.
    }
}

}  // namespace kt17

#include "tests/win/ui/pump_win.h"

#include "ui/win/message_loop.h"

namespace kt17::test {
namespace {

int quits = 0;

}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // A timer whose handler outlasts its interval always has a tick waiting:
    // look at done() and the clock after every step, not once all is quiet.
    for (;;) {
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        int quitCode = 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (PumpOnce(std::min(left, std::chrono::milliseconds(10)), quitCode) == PumpStep::Quit) ++quits;
    }
}

void PumpFor(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

int QuitsSeen() { return quits; }

}  // namespace kt17::test

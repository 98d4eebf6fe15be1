#include "ui/win/message_loop.h"

#include <windows.h>

#include <algorithm>

#include "ui/win/thread_timers.h"

namespace kt17 {
namespace {

using Clock = ThreadTimers::Clock;

// Closer than this, the loop stays awake for the tick.
constexpr Clock::duration kStayAwake = std::chrono::milliseconds(3);

// What a look at the queue costs on this thread, learnt as it goes: under
// wine every look is a call to its server, which may take a good part of a
// millisecond, so the loop stops looking that long before a tick.
struct QueueLookCost {
    Clock::duration average = std::chrono::microseconds(50);

    void learn(Clock::duration sample) { average += (sample - average) / 8; }
    Clock::duration allowance() const {
        return std::clamp<Clock::duration>(2 * average, std::chrono::microseconds(20), std::chrono::milliseconds(1));
    }
};

bool TakeMessage(MSG& message, QueueLookCost& cost) {
    const Clock::time_point before = Clock::now();
    const bool got = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE;
    cost.learn(Clock::now() - before);
    return got;
}

}  // namespace

PumpStep PumpOnce(std::chrono::milliseconds maxWait, int& quitCode) {
    thread_local QueueLookCost lookCost;
    // Between two ticks the queue is looked at at least once, however close
    // the next tick: a chain of ticks must never keep the window from
    // painting, from its clicks or from the device events.
    thread_local bool queueLookedAtSinceTick = true;
    ThreadTimers& timers = ThreadTimers::current();
    if (queueLookedAtSinceTick && timers.runDue()) {
        queueLookedAtSinceTick = false;
        return PumpStep::Handled;
    }

    const Clock::time_point now = Clock::now();
    const Clock::time_point next = timers.nextPreciseDue();
    const bool close = next != Clock::time_point::max() && next - now <= kStayAwake;
    if (close) timers.markLoopAwake(next + std::chrono::milliseconds(1));

    if (!queueLookedAtSinceTick || !close || next - now > lookCost.allowance()) {
        queueLookedAtSinceTick = true;
        MSG message;
        if (TakeMessage(message, lookCost)) {
            if (message.message == WM_QUIT) {
                quitCode = static_cast<int>(message.wParam);
                return PumpStep::Quit;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            return PumpStep::Handled;
        }
    }
    if (close) {
        SwitchToThread();
        return PumpStep::Idle;
    }
    Clock::duration wait = maxWait;
    if (next != Clock::time_point::max()) wait = std::min(wait, next - now - kStayAwake);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::max<long long>(ms, 0)), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    return PumpStep::Idle;
}

int RunMessageLoop() {
    int quitCode = 0;
    while (PumpOnce(std::chrono::milliseconds(INFINITE), quitCode) != PumpStep::Quit) {
    }
    return quitCode;
}

}  // namespace kt17

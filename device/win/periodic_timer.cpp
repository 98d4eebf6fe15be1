#include "device/periodic_timer.h"

#include "device/win/message_window.h"

namespace kt17 {
namespace {

constexpr UINT_PTR kTimerId = 1;

}  // namespace

// The system's timer set on a message-only window of the thread that made
// it brings WM_TIMER to whatever loop the thread runs.
struct PeriodicTimer::Parts {
    Parts(std::chrono::milliseconds every, std::function<void()> onTick)
        : interval(every),
          window(
              [onTick = std::move(onTick)](UINT message, WPARAM wParam, LPARAM) {
                  if (message == WM_TIMER && wParam == kTimerId && onTick) onTick();
              },
              WM_TIMER) {}

    std::chrono::milliseconds interval;
    MessageWindow window;
};

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
    : parts_(std::make_unique<Parts>(interval, std::move(onTick))) {}

PeriodicTimer::~PeriodicTimer() { ::KillTimer(parts_->window.hwnd(), kTimerId); }

void PeriodicTimer::start() {
    const auto ms = parts_->interval.count();
    ::SetTimer(parts_->window.hwnd(), kTimerId, static_cast<UINT>(ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms),
               nullptr);
}

}  // namespace kt17

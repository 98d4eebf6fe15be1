#include "ui/ui_event_loop.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "device/guarded_call.h"
#include "ui/win/message_window.h"

namespace kt17 {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;

}  // namespace

struct UiEventLoop::Impl {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    // Wake-ups posted and not yet handled. One call runs per wake-up, so each
    // call keeps its place among the window's own messages; should the
    // system refuse a wake-up (a full queue), the next one makes up for it.
    std::size_t wakesInFlight = 0;
    // Declared last: it goes first, and wake-ups still queued go with it.
    MessageWindow window{[this](UINT message, WPARAM, LPARAM) {
        if (message == kWakeMessage) runOne();
    }};

    // Called with the mutex held.
    void wakeForWaitingCalls() {
        while (wakesInFlight < calls.size() && window.post(kWakeMessage)) ++wakesInFlight;
    }

    void runOne() {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex);
            if (wakesInFlight > 0) --wakesInFlight;
            if (calls.empty()) return;
            call = std::move(calls.front());
            calls.pop_front();
            wakeForWaitingCalls();
        }
        RunGuardedAs("posted call", call);
    }
};

UiEventLoop::UiEventLoop() : impl_(std::make_unique<Impl>()) {}

UiEventLoop::~UiEventLoop() = default;

void UiEventLoop::post(std::function<void()> call) {
    std::lock_guard lock(impl_->mutex);
    impl_->calls.push_back(std::move(call));
    impl_->wakeForWaitingCalls();
}

}  // namespace kt17

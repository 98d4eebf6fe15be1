#include "ui/ui_event_loop.h"

#include <utility>

#include "device/call_queue.h"
#include "device/win/message_window.h"

namespace kt17 {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;

}  // namespace

struct UiEventLoop::Impl {
    // One call runs per wake-up, so each call keeps its place among the
    // window's own messages; should the system refuse a wake-up (a full
    // queue), the next one makes up for it.
    CallQueue calls{[this] { return window.post(kWakeMessage); }};
    // Declared last: it goes first, and wake-ups still queued go with it.
    MessageWindow window{[this](UINT message, WPARAM, LPARAM) {
        if (message == kWakeMessage) calls.runOne();
    }};
};

UiEventLoop::UiEventLoop() : impl_(std::make_unique<Impl>()) {}

UiEventLoop::~UiEventLoop() = default;

void UiEventLoop::post(std::function<void()> call) { impl_->calls.push(std::move(call)); }

}  // namespace kt17

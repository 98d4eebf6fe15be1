#include "ui/ui_event_loop.h"

#include <deque>
#include <mutex>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "device/guarded_call.h"

namespace kt17 {

struct UiEventLoop::Impl {
    // Wake-ups are bound to it: Qt drops those still queued when it goes.
    QObject wakeTarget;
    std::mutex mutex;
    std::deque<std::function<void()>> calls;

    void runOne() {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex);
            if (calls.empty()) return;
            call = std::move(calls.front());
            calls.pop_front();
        }
        RunGuardedAs("posted call", call);
    }
};

UiEventLoop::UiEventLoop() : impl_(std::make_unique<Impl>()) {}

UiEventLoop::~UiEventLoop() = default;

void UiEventLoop::post(std::function<void()> call) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->calls.push_back(std::move(call));
    }
    // One wake-up per call keeps each call in its place among the window's
    // own events, as if it had been queued there itself.
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(&impl->wakeTarget, [impl] { impl->runOne(); }, Qt::QueuedConnection);
}

}  // namespace kt17

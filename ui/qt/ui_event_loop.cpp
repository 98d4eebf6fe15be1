#include "ui/ui_event_loop.h"

#include <deque>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "device/guarded_call.h"

namespace kt17 {
namespace {

// Receives one empty event per posted call and runs the next call then. The
// event carries nothing: the call itself travels through our own queue, so
// everything the posting thread hands over is ordered by our mutex (which
// ThreadSanitizer sees), never by Qt's queue alone (which it cannot see).
class WakeTarget final : public QObject {
public:
    explicit WakeTarget(std::function<void()> onWake) : onWake_(std::move(onWake)) {}

protected:
    void customEvent(QEvent*) override { onWake_(); }

private:
    std::function<void()> onWake_;
};

}  // namespace

struct UiEventLoop::Impl {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    // Declared last, gone first: Qt drops the wake-ups still queued for it.
    WakeTarget wakeTarget{[this] { runOne(); }};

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
    QCoreApplication::postEvent(&impl_->wakeTarget, new QEvent(QEvent::User));
}

}  // namespace kt17

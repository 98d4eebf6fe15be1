#include "ui/ui_event_loop.h"

#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "device/call_queue.h"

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
    // One wake-up per call keeps each call in its place among the window's
    // own events, as if it had been queued there itself.
    CallQueue calls{[this] {
        QCoreApplication::postEvent(&wakeTarget, new QEvent(QEvent::User));
        return true;
    }};
    // Declared last, gone first: Qt drops the wake-ups still queued for it.
    WakeTarget wakeTarget{[this] { calls.runOne(); }};
};

UiEventLoop::UiEventLoop() : impl_(std::make_unique<Impl>()) {}

UiEventLoop::~UiEventLoop() = default;

void UiEventLoop::post(std::function<void()> call) { impl_->calls.push(std::move(call)); }

}  // namespace kt17

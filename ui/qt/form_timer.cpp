#include "ui/qt/form_timer.h"

#include "device/guarded_call.h"
#include "ui/timer_precision.h"

namespace kt17 {

FormTimer::FormTimer(int intervalMs, bool enabled, QObject* parent) : QObject(parent) {
    timer_.setInterval(intervalMs);
    // Qt's coarse timers may fire up to 5 % early or late.
    timer_.setTimerType(intervalMs < kPreciseTimerBelowMs ? Qt::PreciseTimer : Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &FormTimer::dispatchTick);
    setEnabled(enabled);
}

void FormTimer::setHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

int FormTimer::interval() const {
    return timer_.interval();
}

void FormTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;  // QTimer::start() would restart a running interval
    }
    enabled_ = enabled;
    if (enabled) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

bool FormTimer::enabled() const {
    return enabled_;
}

void FormTimer::dispatchTick() {
    // A tick already taken off the queue when a handler (or a box's nested
    // loop) stopped the timer must not run.
    if (!enabled_) {
        return;
    }
    RunGuarded(handler_);
}

}  // namespace kt17

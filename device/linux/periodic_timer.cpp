/*
 * Runs a callback at a fixed interval from a QTimer, which stays idle until start() and needs its
 * thread's Qt event loop to fire.
 */
#include "device/periodic_timer.h"

#include <QTimer>

namespace kt17 {

struct PeriodicTimer::Parts {
    QTimer timer;
};

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
    : parts_(std::make_unique<Parts>()) {
    parts_->timer.setInterval(interval);
    QObject::connect(&parts_->timer, &QTimer::timeout, &parts_->timer, std::move(onTick));
}

PeriodicTimer::~PeriodicTimer() = default;

void PeriodicTimer::start() { parts_->timer.start(); }

}  // namespace kt17

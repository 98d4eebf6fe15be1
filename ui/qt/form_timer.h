#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

#include "device/form_view.h"

namespace kt17 {

// A message-driven timer with the Enabled semantics the handlers rely on:
// enabling a running timer changes nothing, enabling a stopped one starts its
// interval from that moment, and a stopped timer never ticks, not even with a
// tick that fell due before it was stopped. Ticks arrive through the event
// loop of the thread it lives on, one handler at a time; the handler runs
// guarded, so nothing it throws reaches the loop.
class FormTimer : public QObject, public TimerSwitch {
    Q_OBJECT

public:
    FormTimer(int intervalMs, bool enabled, QObject* parent = nullptr);

    void setHandler(std::function<void()> handler);
    int interval() const;

    void setEnabled(bool enabled) override;
    bool enabled() const override;

private:
    void dispatchTick();

    QTimer timer_;
    bool enabled_ = false;
    std::function<void()> handler_;
};

}  // namespace kt17

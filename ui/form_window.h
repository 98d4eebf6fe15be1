#pragma once

#include <functional>

#include "device/form_view.h"

namespace kt17 {

// The handlers the rest of the program hangs on the window. Each runs
// guarded: whatever it throws ends there and never reaches the event loop.
// An empty one does nothing.
struct FormHooks {
    std::function<void()> B1Click;      // update button
    std::function<void()> Timer1Timer;  // 500 ms status polling
    std::function<void()> Timer2Timer;  // 1 ms block writer
    std::function<void()> Timer3Timer;  // 2 ms update finisher
    std::function<void()> FormClose;    // the window is closing; cannot veto
};

// The one window as the composition wires it: what the handlers may do to
// it, and the hooks its clicks, ticks and closing run. Each platform's window
// implements it.
class FormWindow : public FormView {
public:
    virtual FormHooks& hooks() = 0;
};

}  // namespace kt17

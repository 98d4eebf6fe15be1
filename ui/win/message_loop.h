#pragma once

#include <chrono>

namespace kt17 {

enum class PumpStep { Handled, Idle, Quit };

// One step of the UI thread's loop: runs a precise timer's tick that has
// fallen due, else handles one waiting message, else waits at most maxWait
// for either.
// While a precise timer's tick is close it stays awake (a system wait may
// end a millisecond late) and looks at the queue only while there is time
// left for it; coarse ticks, and every tick in any other loop, run from
// their posted messages. Quit: WM_QUIT was taken, its exit code in quitCode.
PumpStep PumpOnce(std::chrono::milliseconds maxWait, int& quitCode);

// Runs the loop until the window is closed (WM_QUIT); returns the quit code.
// Keyboard focus moves between the window's controls by the controls' own
// handling, so no dialog translation is needed here.
int RunMessageLoop();

}  // namespace kt17

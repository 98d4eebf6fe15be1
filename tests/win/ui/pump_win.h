#pragma once

#include <chrono>
#include <algorithm>
#include <functional>

namespace kt17::test {

// Runs the thread's message loop (as the program's own loop would) until
// done() or the deadline; true when done. A WM_QUIT met on the way (a window
// that was closed) is taken and counted, never left to end a later loop.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(30));
void PumpFor(std::chrono::milliseconds duration);
// WM_QUIT messages taken by the pumps so far.
int QuitsSeen();

}  // namespace kt17::test

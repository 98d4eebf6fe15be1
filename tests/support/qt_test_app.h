#pragma once

#include <chrono>
#include <functional>

namespace kt17::test {

// Runs the event loop until the condition holds or the time is up; returns
// whether it held.
bool ProcessEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Runs the event loop for the given time.
void ProcessEventsFor(std::chrono::milliseconds duration);

}  // namespace kt17::test

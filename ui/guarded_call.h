#pragma once

#include <functional>

namespace kt17 {

// Runs a handler so that nothing it throws reaches the event loop: a handler
// step that meets an error ends there, and the window keeps what it showed.
void RunGuarded(const std::function<void()>& handler) noexcept;

}  // namespace kt17

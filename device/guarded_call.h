#pragma once

#include <cstdio>
#include <exception>
#include <functional>

namespace kt17 {

// Runs call so that nothing it throws goes further: callbacks from the event
// loop must never let an exception unwind through it. A failure is said on
// stderr as "kt17: <what> failed" when what is given, and dropped silently
// otherwise. True when call returned normally.
template <typename Call>
bool RunGuardedAs(const char* what, Call&& call) noexcept {
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        if (what != nullptr) std::fprintf(stderr, "kt17: %s failed: %s\n", what, error.what());
    } catch (...) {
        if (what != nullptr) std::fprintf(stderr, "kt17: %s failed\n", what);
    }
    return false;
}

// Runs a handler so that nothing it throws reaches the event loop: a handler
// step that meets an error ends there, and the window keeps what it showed.
void RunGuarded(const std::function<void()>& handler) noexcept;

}  // namespace kt17

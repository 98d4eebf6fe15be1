#pragma once

#include <cstdio>
#include <exception>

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

}  // namespace kt17

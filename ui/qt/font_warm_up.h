#pragma once

#include <thread>

namespace kt17 {

// Loads the system's font configuration on a thread of its own from the
// moment it is made, while the application object connects to the display:
// the window's first text would otherwise wait for it. join() waits until it
// is done (the destructor too); fonts are used only after that. Where the
// platform needs no such loading it does nothing. Platform part.
class FontWarmUp {
public:
    FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    void join();

private:
    std::jthread worker_;
};

}  // namespace kt17

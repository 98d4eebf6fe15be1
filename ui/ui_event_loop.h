#pragma once

#include <functional>
#include <memory>

#include "device/event_loop.h"

namespace kt17 {

// The event loop of the window system, on the thread that creates it (the UI
// thread). A posted call travels through a queue of our own behind a mutex
// and is run, guarded, by one wake-up of the window system's loop, in the
// order posted and interleaved with the window's other events as they come.
// Create it after the application object and destroy it before.
class UiEventLoop final : public EventLoop {
public:
    UiEventLoop();
    ~UiEventLoop() override;
    UiEventLoop(const UiEventLoop&) = delete;
    UiEventLoop& operator=(const UiEventLoop&) = delete;

    void post(std::function<void()> call) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kt17

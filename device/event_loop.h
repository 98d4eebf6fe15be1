#pragma once

#include <functional>
#include <memory>

namespace kt17 {

// The UI thread's event loop, as the controller, the update gate and the
// composition reach it. Each platform's window system implements it (Qt on
// Linux, the message loop on Windows); tests drive one of their own.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Queues call to run on the UI thread, after everything queued before it
    // and never inside the caller. Safe from any thread. Calls still queued
    // when the loop goes are dropped, never run.
    virtual void post(std::function<void()> call) = 0;
};

// Posts calls that are dropped once the scope is gone, so a queued call never
// reaches the object that posted it after that object was destroyed. The
// scope lives and dies on the UI thread, where its calls run; post itself is
// safe from any thread while the scope exists.
class LoopScope {
public:
    explicit LoopScope(EventLoop& loop);
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

    void post(std::function<void()> call);
    // call, made to do nothing once the scope is gone: for callbacks another
    // object keeps and may make later. Run it on the UI thread only.
    std::function<void()> bind(std::function<void()> call) const;
    EventLoop& loop() const { return loop_; }

private:
    EventLoop& loop_;
    // Read and cleared only on the UI thread; shared so a queued call can
    // outlive the scope and find it gone.
    std::shared_ptr<bool> alive_;
};

}  // namespace kt17

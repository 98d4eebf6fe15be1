#pragma once

#include <windows.h>

#include <functional>

namespace kt17 {

// A message-only window of the thread that creates it (the UI thread).
// Messages posted to it from any thread are handled by whatever message loop
// that thread is running, a message box's modal loop included, so what
// arrives through it is never held up by a box. The handler runs guarded.
// Create and destroy it on the UI thread; messages still queued for it when
// it goes are dropped. The handler gets the messages of the application's
// range (WM_APP to 0xBFFF) and, when one is named, one message the system
// sends (WM_DEVICECHANGE, say), which is answered TRUE.
class MessageWindow {
public:
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler, UINT systemMessage = 0);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    // Safe from any thread; false when the system refused the message.
    bool post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Handler handler_;
    UINT systemMessage_;
    HWND hwnd_ = nullptr;
};

}  // namespace kt17

/*
 * Creates a message-only window and hands its timer messages, and those in the WM_APP range, to
 * the handler given at construction. The window keeps the object's address in its user data from
 * WM_NCCREATE on, which is how the static procedure finds the object. A posted message only joins
 * the queue; the handler runs once the thread that made the window dispatches it.
 */
#include "ui/win/message_window.h"

#include <stdexcept>

#include "device/guarded_call.h"
#include "ui/win/window_class.h"

namespace kt17 {
namespace {

constexpr const wchar_t* kClassName = L"Kt17MessageWindow";

WNDCLASSEXW ClassOf(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    return windowClass;
}

}  // namespace

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {
    if (!RegisterWindowClass(ClassOf(&MessageWindow::Procedure))) {
        throw std::runtime_error("cannot register the message window class");
    }
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (hwnd_ == nullptr) throw std::runtime_error("cannot create a message window");
}

MessageWindow::~MessageWindow() {
    // DestroyWindow works only on the thread that created the window, so the object must be
    // destroyed there too.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool MessageWindow::post(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
    return PostMessageW(hwnd_, message, wParam, lParam) != FALSE;
}

LRESULT CALLBACK MessageWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // WM_APP is 0x8000, so 0x8001 goes to the handler, while a WM_USER message (0x0400) gets the
    // default handling.
    if (self != nullptr && ((message >= WM_APP && message <= 0xBFFF) || message == WM_TIMER)) {
        if (self->handler_) RunGuardedAs("window message", [&] { self->handler_(message, wParam, lParam); });
        return 0;
    }
    if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace kt17

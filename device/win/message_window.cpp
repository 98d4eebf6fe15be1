/*
 * Creates a message-only window and turns selected messages into calls of the stored handler. The
 * constructor passes the object's address through CreateWindowExW, and the static Procedure keeps
 * it in the window's user data to find the object again. Messages the handler does not take go to
 * DefWindowProcW.
 */
#include "device/win/message_window.h"

#include <stdexcept>
#include <utility>

#include "device/guarded_call.h"
#include "device/win/window_class.h"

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

MessageWindow::MessageWindow(Handler handler, UINT systemMessage)
    : handler_(std::move(handler)), systemMessage_(systemMessage) {
    if (!RegisterWindowClass(ClassOf(&MessageWindow::Procedure))) {
        throw std::runtime_error("cannot register the message window class");
    }
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (hwnd_ == nullptr) throw std::runtime_error("cannot create a message window");
}

MessageWindow::~MessageWindow() {
    // Runs before the members are destroyed, so messages sent during destruction still find a live
    // handler_.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool MessageWindow::post(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
    return PostMessageW(hwnd_, message, wParam, lParam) != FALSE;
}

LRESULT CALLBACK MessageWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer arrives with this message; anything sent earlier finds self null and gets
    // default handling.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const bool ours = message >= WM_APP && message <= 0xBFFF;
    // Zero means no system message was named, so WM_NULL must not match it.
    const bool system = message != 0 && self != nullptr && message == self->systemMessage_;
    if (self != nullptr && (ours || system)) {
        if (self->handler_) RunGuardedAs("window message", [&] { self->handler_(message, wParam, lParam); });
        return system ? TRUE : 0;
    }
    // Clears the pointer at the window's last message, so the procedure cannot reach the object
    // afterwards.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace kt17

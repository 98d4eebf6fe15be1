#include "device/periodic_timer.h"

#include "device/win/kernel_handle.h"  // windows.h

#include <stdexcept>

#include "device/guarded_call.h"

namespace kt17 {
namespace {

constexpr const wchar_t* kClassName = L"Kt17PeriodicTimer";
constexpr UINT_PTR kTimerId = 1;

}  // namespace

// A message-only window of the thread that made it; the system's timer set
// on it brings WM_TIMER to whatever loop the thread runs.
struct PeriodicTimer::Parts {
    std::chrono::milliseconds interval;
    std::function<void()> onTick;
    HWND window = nullptr;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* parts = reinterpret_cast<Parts*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (parts != nullptr && message == WM_TIMER && wParam == kTimerId) {
            if (parts->onTick) RunGuardedAs("periodic timer", parts->onTick);
            return 0;
        }
        if (message == WM_NCDESTROY) ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
};

PeriodicTimer::PeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
    : parts_(std::make_unique<Parts>()) {
    parts_->interval = interval;
    parts_->onTick = std::move(onTick);
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Parts::Procedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kClassName;
    // One class for every such timer, registered by the first.
    if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("cannot register the periodic timer's window class");
    }
    parts_->window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, parts_.get());
    if (parts_->window == nullptr) throw std::runtime_error("cannot create the periodic timer's window");
}

PeriodicTimer::~PeriodicTimer() {
    ::KillTimer(parts_->window, kTimerId);
    ::DestroyWindow(parts_->window);
}

void PeriodicTimer::start() {
    const auto ms = parts_->interval.count();
    ::SetTimer(parts_->window, kTimerId, static_cast<UINT>(ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms), nullptr);
}

}  // namespace kt17

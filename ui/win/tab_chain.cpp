/*
 * Hooks each control of a chain so that a Tab key press goes from Subclass through onTab and move
 * to next, and ends in SetFocus. The order of the vector is the order of the focus. Each hook
 * holds the object's address, so the object must outlive the hooks, which go with the control or
 * in the destructor, whichever comes first.
 */
#include "ui/win/tab_chain.h"

#include <commctrl.h>

#include <algorithm>

namespace kt17 {
namespace {

constexpr UINT_PTR kSubclassId = 0x6B74;

bool ShiftHeld() {
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

}  // namespace

bool TakesTabFocus(HWND control) {
    return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control) &&
           (GetWindowLongPtrW(control, GWL_STYLE) & WS_TABSTOP) != 0;
}

TabChain::TabChain(std::vector<HWND> chain) : chain_(std::move(chain)) {
    for (HWND control : chain_) {
        SetWindowSubclass(control, &TabChain::Subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
}

TabChain::~TabChain() {
    for (HWND control : chain_) {
        if (IsWindow(control)) RemoveWindowSubclass(control, &TabChain::Subclass, kSubclassId);
    }
}

HWND TabChain::next(HWND from, bool backward) const {
    const auto size = static_cast<std::ptrdiff_t>(chain_.size());
    if (size == 0) return nullptr;
    const auto found = std::find(chain_.begin(), chain_.end(), from);
    // Outside the chain, the first step forward goes from -1 to 0, and the first step backward
    // from size to the last control.
    std::ptrdiff_t at = found == chain_.end() ? (backward ? size : -1) : found - chain_.begin();
    for (std::ptrdiff_t step = 0; step < size; ++step) {
        // Adding size keeps the index from going negative: in a chain of three, a step back from 0
        // gives -1 % 3 = -1, then 2.
        at = ((backward ? at - 1 : at + 1) % size + size) % size;
        HWND candidate = chain_[static_cast<std::size_t>(at)];
        if (candidate != from && TakesTabFocus(candidate)) return candidate;
    }
    return nullptr;
}

void TabChain::move(HWND from, bool backward) const {
    if (HWND target = next(from, backward)) SetFocus(target);
}

void TabChain::onTab(HWND from) const {
    move(from, ShiftHeld());
}

LRESULT CALLBACK TabChain::Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data) {
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_TAB) {
            reinterpret_cast<const TabChain*>(data)->onTab(hwnd);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == L'\t') return 0;  // the edit box would beep at it
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, &TabChain::Subclass, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace kt17

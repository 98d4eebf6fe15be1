#pragma once

#include <windows.h>

#include <vector>

namespace kt17 {

// Keyboard focus that moves along a fixed chain of controls on Tab and back
// on Shift+Tab, whatever their z-order, skipping those that are hidden,
// disabled or not tab stops. It works in any message loop (a box's too), as
// it hooks the controls themselves rather than the loop.
class TabChain {
public:
    explicit TabChain(std::vector<HWND> chain);
    ~TabChain();
    TabChain(const TabChain&) = delete;
    TabChain& operator=(const TabChain&) = delete;

    // The control Tab (or Shift+Tab) moves to from `from`; `from` not in the
    // chain counts as before its first control. Null when none can take focus.
    HWND next(HWND from, bool backward) const;
    HWND first() const { return next(nullptr, false); }
    void move(HWND from, bool backward) const;
    // Tab pressed in `from` (null: in none of the controls): moves on, or
    // back while Shift is held.
    void onTab(HWND from) const;

private:
    static LRESULT CALLBACK Subclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);

    std::vector<HWND> chain_;
};

// True when the control can take the focus by Tab.
bool TakesTabFocus(HWND control);

}  // namespace kt17

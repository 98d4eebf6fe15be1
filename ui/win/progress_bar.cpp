#include "ui/win/progress_bar.h"

#include <commctrl.h>

namespace kt17 {

ProgressBar::ProgressBar(HWND control, std::chrono::milliseconds repaintEvery)
    : control_(control), repaintEvery_(repaintEvery), repaintTimer_(static_cast<int>(repaintEvery.count()), false) {
    repaintTimer_.setHandler([this] { repaint(); });
}

void ProgressBar::setRange(int maximum) {
    change(PBM_SETRANGE32, 0, maximum);
}

void ProgressBar::setPosition(int position) {
    // The control itself puts a position outside its range at the nearer end.
    change(PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void ProgressBar::change(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto now = std::chrono::steady_clock::now();
    if (!held_ && now - lastPaint_ < repaintEvery_) {
        // Drawn a moment ago: take this and what follows without drawing.
        SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
        held_ = true;
        repaintTimer_.setEnabled(true);
    }
    SendMessageW(control_, message, wParam, lParam);
    if (!held_) lastPaint_ = now;
}

void ProgressBar::repaint() {
    repaintTimer_.setEnabled(false);
    if (!held_) return;
    held_ = false;
    SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(control_, nullptr, TRUE);
    lastPaint_ = std::chrono::steady_clock::now();
}

}  // namespace kt17

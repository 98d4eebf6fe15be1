#pragma once

#include <windows.h>

#include <chrono>

#include "ui/win/form_timer.h"

namespace kt17 {

// The progress bar's position, set as often as the caller likes (the block
// writer sets it every millisecond) and drawn at most every repaintEvery.
// The control always holds the exact range and position (PBM_GETPOS tells
// the truth); only its repainting is held back, since drawing the themed bar
// costs more than a block takes (under wine, two and a half milliseconds).
// The last position set is drawn within repaintEvery.
class ProgressBar {
public:
    ProgressBar(HWND control, std::chrono::milliseconds repaintEvery);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void setRange(int maximum);
    void setPosition(int position);

private:
    void change(UINT message, WPARAM wParam, LPARAM lParam);
    void repaint();

    HWND control_;
    std::chrono::milliseconds repaintEvery_;
    std::chrono::steady_clock::time_point lastPaint_{};
    bool held_ = false;
    FormTimer repaintTimer_;
};

}  // namespace kt17

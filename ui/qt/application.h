#pragma once

#include <functional>

#include <QApplication>

#include "ui/qt/arguments.h"
#include "ui/qt/platform_opening_watch.h"
#include "ui/qt/platform_texts.h"

namespace kt17 {

class NativeMessageBoxes;

// Positions, sizes and fonts are pixels and must stay pixels on any screen:
// Qt's high-dpi scaling is switched off. It sets the environment, so it comes
// first, before any other thread runs and before the application object exists.
void SwitchOffHighDpiScaling();

// The Qt application as every program showing our window starts it: given no
// arguments but the program name, not ended by a last window closing (the
// main window's closing ends it, see run), and Qt's own texts in Russian. A
// display that cannot be opened ends the process with one Russian line and
// exit status 1 (see PlatformOpeningWatch), not with Qt's abort.
class WindowApplication {
public:
    WindowApplication(int argc, char** argv);
    WindowApplication(const WindowApplication&) = delete;
    WindowApplication& operator=(const WindowApplication&) = delete;

    // Shows the main window (show) and runs the event loop until it is
    // closed; closing it ends the program also while one of boxes' message
    // boxes is open (the box goes with it). The event loop's exit code.
    int run(const std::function<void()>& show, NativeMessageBoxes& boxes);

private:
    ApplicationArguments arguments_;  // outlives the application object, which refers to it
    PlatformOpeningWatch platformWatch_;  // while application_ opens the display
    QApplication application_;
    RussianPlatformTexts russianTexts_;
};

}  // namespace kt17

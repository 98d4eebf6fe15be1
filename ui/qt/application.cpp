/*
 * Sets up the Qt application and runs its event loop until the program ends.
 * SwitchOffHighDpiScaling changes settings Qt reads at startup, so it must be called before a
 * WindowApplication is made.
 */
#include "ui/qt/application.h"

#include <string>

#include "ui/qt/end_with_window.h"

namespace kt17 {

void SwitchOffHighDpiScaling() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

namespace {

// The name the program calls itself by in its lines: its file's name.
std::string ProgramName(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return "kt17-updater";
    const std::string path = argv[0];
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept.
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

WindowApplication::WindowApplication(int argc, char** argv)
    : arguments_(argc, argv),
      platformWatch_(ProgramName(argc, argv)),
      application_(arguments_.argc(), arguments_.argv()) {
    platformWatch_.end();
    // Closing the last window no longer ends the loop by itself; run makes an EndWithMainWindow
    // before it shows anything.
    QApplication::setQuitOnLastWindowClosed(false);
}

int WindowApplication::run(const std::function<void()>& show, NativeMessageBoxes& boxes) {
    const EndWithMainWindow ending(boxes);
    show();
    return QApplication::exec();
}

}  // namespace kt17

#include "ui/qt/application.h"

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

WindowApplication::WindowApplication(int argc, char** argv)
    : arguments_(argc, argv), application_(arguments_.argc(), arguments_.argv()) {
    QApplication::setQuitOnLastWindowClosed(false);
}

int WindowApplication::run(const std::function<void()>& show, NativeMessageBoxes& boxes) {
    const EndWithMainWindow ending(boxes);
    show();
    return QApplication::exec();
}

}  // namespace kt17

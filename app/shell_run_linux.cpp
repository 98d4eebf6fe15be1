#include "app/shell_run.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <utility>

#include "app/graphical_session_linux.h"
#include "app/single_instance.h"
#include "app/single_instance_linux.h"
#include "app/single_instance_report.h"
#include "ui/end_with_window.h"
#include "ui/font_warm_up.h"
#include "ui/fonts_linux.h"
#include "ui/platform_texts.h"
#include "ui/qt_arguments.h"
#include "ui/qt_message_boxes.h"
#include "ui/ui_event_loop.h"

namespace kt17 {

void SwitchOffHighDpiScaling() {
    // Must happen before the application object exists; positions, sizes and
    // fonts are pixels and must stay pixels on any screen.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

int RunShell(int argc, char** argv, const FormFactory& createForm) {
    if (!GraphicalSessionGiven()) {
        std::fputs(NoGraphicalSessionLine("kt17-updater").c_str(), stderr);
        return 1;
    }
    SwitchOffHighDpiScaling();
    // Fontconfig loads meanwhile; the first copy's window and the second
    // copy's box both need it.
    FontWarmUp fontWarmUp;
    const std::string instanceName = CurrentInstanceName();
    InstanceLockAttempt attempt = TryInstanceLock(instanceName);
    std::unique_ptr<InstanceLock> lock = std::move(attempt.lock);

    QtArguments arguments(argc, argv);
    QApplication application(arguments.argc(), arguments.argv());
    fontWarmUp.join();
    QApplication::setQuitOnLastWindowClosed(false);
    const RussianPlatformTexts russianTexts;
    QtMessageBoxes boxes;
    if (attempt.outcome == InstanceLockOutcome::NoPlace) {
        ReportNoLockPlace(boxes, instanceName);
        return 0;
    }
    if (!lock) {
        ReportSecondInstance(boxes, instanceName);
        return 0;
    }

    InstallWindowFonts();
    try {
        UiEventLoop loop;
        const ShellContext context{instanceName, boxes, loop};
        std::unique_ptr<ShellForm> form = createForm(context);
        if (form) {
            const EndWithMainWindow ending(boxes);
            form->show();
            QApplication::exec();
        }
        lock.reset();  // the exit hook comes before the window is torn down
    } catch (...) {
        // Nothing is left to tell the user; the program ends as it would.
    }
    return 0;
}

}  // namespace kt17

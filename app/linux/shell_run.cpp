#include "app/shell_run.h"

#include <cstdio>
#include <utility>

#include "app/linux/single_instance.h"
#include "app/single_instance.h"
#include "app/single_instance_report.h"
#include "ui/qt/application.h"
#include "ui/qt/font_warm_up.h"
#include "ui/qt/fonts.h"
#include "ui/qt/graphical_session.h"
#include "ui/qt/message_boxes.h"
#include "ui/ui_event_loop.h"

namespace kt17 {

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

    WindowApplication application(argc, argv);
    fontWarmUp.join();
    NativeMessageBoxes boxes;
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
        if (form) application.run([&form] { form->show(); }, boxes);
        lock.reset();  // the exit hook comes before the window is torn down
    } catch (...) {
        // Nothing is left to tell the user; the program ends as it would.
    }
    return 0;
}

}  // namespace kt17

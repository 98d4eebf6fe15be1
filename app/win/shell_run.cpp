#include "app/shell_run.h"

#include <exception>

#include "app/single_instance.h"
#include "app/single_instance_report.h"
#include "ui/ui_event_loop.h"
#include "ui/win/message_boxes.h"
#include "ui/win/message_loop.h"

namespace kt17 {

int RunShell(int /*argc*/, char** /*argv*/, const FormFactory& createForm) {
    // The lock comes before any window of the program exists.
    const std::string instanceName = CurrentInstanceName();
    std::unique_ptr<InstanceLock> lock = AcquireInstanceLock(instanceName);
    NativeMessageBoxes boxes;
    if (!lock) {
        ReportSecondInstance(boxes, instanceName);
        return 0;
    }
    try {
        UiEventLoop loop;
        const ShellContext context{instanceName, boxes, loop};
        std::unique_ptr<ShellForm> form = createForm(context);
        if (form) {
            form->show();
            RunMessageLoop();
        }
        lock.reset();  // the exit hook comes before the window is torn down
    } catch (...) {
        // Nothing is left to tell the user; the program ends as it would.
    }
    return 0;
}

}  // namespace kt17

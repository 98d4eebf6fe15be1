// The shell around a bare window, as the program runs it: the lock, the
// second copy's box, the window and its loop. No devices.

#include <windows.h>

#include <memory>

#include "app/shell_run.h"
#include "ui/win/tmform.h"

namespace {

class ProbeForm final : public kt17::ShellForm {
public:
    explicit ProbeForm(const kt17::ShellContext& context) { form_.setCaption("Прошивка " + context.instanceName); }
    void show() override { form_.show(); }

private:
    kt17::TMForm form_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return kt17::RunShell(0, nullptr, [](const kt17::ShellContext& context) {
        return std::make_unique<ProbeForm>(context);
    });
}

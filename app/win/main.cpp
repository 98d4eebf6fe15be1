// kt17-updater for Windows: the service-desk tool for the KT17 instrument.

#include <windows.h>

#include <memory>

#include "app/shell_run.h"
#include "app/tool_program.h"
#include "device/win/hid_backend.h"
#include "ui/win/tmform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return kt17::RunShell(0, nullptr, [](const kt17::ShellContext& context) {
        return std::make_unique<kt17::ToolProgram<kt17::NativeHidBackend, kt17::TMForm>>(context);
    });
}

// kt17-updater: the service-desk tool for the KT17 instrument.

#include <memory>

#include "app/shell_run.h"
#include "app/tool_program.h"
#include "device/linux/hid_backend.h"
#include "ui/qt/tmform.h"

int main(int argc, char** argv) {
    return kt17::RunShell(argc, argv, [](const kt17::ShellContext& context) {
        return std::make_unique<kt17::ToolProgram<kt17::NativeHidBackend, kt17::TMForm>>(context);
    });
}

// kt17ctl for Windows: status and firmware updates of KT17 instruments from
// the command line (a console program).

#include <windows.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/win/console_stream.h"
#include "device/thread_sleep_pause.h"
#include "device/win/hid_backend.h"
#include "device/win/utf16.h"
#include "firmware/firmware_image.h"
#include "record/history_file.h"

namespace {

// The console's control handler takes no context of ours: it reaches the
// interrupt of the one run through these, set for that run only.
std::atomic<kt17::cli::Interrupt*> gInterrupt{nullptr};
std::atomic<int> gRequests{0};

// Ctrl+C, Ctrl+Break, the console closing: the first raises the interrupt,
// so the sessions stop at their next block boundary; a second one leaves it
// to the system's default, which ends the program at once (the instruments
// stay updatable either way).
BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        if (gRequests.fetch_add(1) > 0) return FALSE;
        if (kt17::cli::Interrupt* interrupt = gInterrupt.load()) interrupt->raise();
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    kt17::cli::Interrupt interrupt;
    gInterrupt = &interrupt;
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    kt17::cli::ConsoleStream outBuffer(STD_OUTPUT_HANDLE);
    kt17::cli::ConsoleStream errBuffer(STD_ERROR_HANDLE);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const bool terminal = outBuffer.isConsole() && outBuffer.enableTerminalSequences();

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(kt17::Utf8FromUtf16(argv[i]));

    kt17::NativeHidBackend backend;
    kt17::ThreadSleepPause pause;
    const kt17::cli::CliEnvironment environment{
        .backend = backend,
        .pause = pause,
        .out = out,
        .err = err,
        .interrupt = interrupt,
        .image = kt17::FirmwareImage(),
        .imageIsSynthetic = kt17::FirmwareImageIsSynthetic(),
        // The generated image would leave a real instrument without firmware.
        .updateLocked = kt17::FirmwareImageIsSynthetic(),
        .terminal = terminal,
        .record = kt17::HistoryFile::userRecord(),
    };
    const int code = kt17::cli::RunKt17ctl(arguments, environment);
    out.flush();
    err.flush();
    ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    gInterrupt = nullptr;
    return code;
}

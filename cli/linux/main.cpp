// kt17ctl: status and firmware updates of KT17 instruments from the command line.

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_environment.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/linux/signal_watch.h"
#include "device/linux/hid_backend.h"
#include "device/thread_sleep_pause.h"
#include "firmware/firmware_image.h"

namespace {

bool StdoutIsTerminal() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDOUT_FILENO) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes (kt17ctl update | head) must not end an update
    // halfway: its lines are lost, the update goes on to its end.
    std::signal(SIGPIPE, SIG_IGN);
    kt17::cli::Interrupt interrupt;
    const kt17::cli::SignalWatch signals(interrupt);
    kt17::NativeHidBackend backend;
    kt17::ThreadSleepPause pause;
    const kt17::cli::CliEnvironment environment{
        .backend = backend,
        .pause = pause,
        .out = std::cout,
        .err = std::cerr,
        .interrupt = interrupt,
        .image = kt17::FirmwareImage(),
        .imageIsSynthetic = kt17::FirmwareImageIsSynthetic(),
        // The generated image would leave a real instrument without firmware.
        .updateLocked = kt17::FirmwareImageIsSynthetic(),
        .terminal = StdoutIsTerminal(),
        .record = kt17::HistoryFile::userRecord(),
    };
    return kt17::cli::RunKt17ctl(std::vector<std::string>(argv + 1, argv + argc), environment);
}

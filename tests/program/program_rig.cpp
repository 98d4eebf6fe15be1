/*
 * Runs the real program as a child process on the rig's own X server and watches it from outside,
 * through its windows and its exit status. The started programs share that display and one private
 * runtime directory, while a test can override single environment entries or the user. The waiting
 * methods take a time limit and report a miss in their result, leaving the verdict to the test.
 */
#include "tests/program/program_rig.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "app/single_instance.h"
#include "app/linux/single_instance.h"

namespace kt17::program {

using namespace std::chrono_literals;

// Members are initialised in the order of their declaration, so the server has to come before x,
// which connects to its display, and scratch before runtimeDir_.
ProgramRig::ProgramRig(int screenWidth, int screenHeight)
    : server(screenWidth, screenHeight), x(server.display()), runtimeDir_(scratch.subdir("run")) {
    ::chmod(runtimeDir_.c_str(), 0700);
}

std::string ProgramRig::lockDirectory() {
    return InstanceLockDirectory(SystemLockPlaceInputs());
}

ProgramRig::~ProgramRig() = default;

// Symbolic links are resolved; when that fails, the configured path is used as it is.
// instanceName() derives from the same string that start() runs, so the two have to stay in step.
std::string ProgramRig::programPath() {
    char resolved[PATH_MAX];
    return ::realpath(KT17_UPDATER_PROGRAM, resolved) != nullptr ? resolved : KT17_UPDATER_PROGRAM;
}

std::string ProgramRig::instanceName() {
    return InstanceNameOf(programPath());
}

std::unique_ptr<test::ChildProcess> ProgramRig::start(const std::vector<std::string>& arguments,
                                                      const std::vector<std::string>& environment,
                                                      std::optional<uid_t> runAs) {
    return startProgram(programPath(), arguments, environment, runAs);
}

std::unique_ptr<test::ChildProcess> ProgramRig::startProgram(const std::string& path,
                                                             const std::vector<std::string>& arguments,
                                                             const std::vector<std::string>& environment,
                                                             std::optional<uid_t> runAs) {
    std::vector<std::string> entries{"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb",
                                     "XDG_RUNTIME_DIR=" + runtimeDir_};
    for (const auto& entry : environment) {
        // "NAME=value" replaces ours; a bare "NAME" removes it.
        const auto equals = entry.find('=');
        // The "=" belongs to the compared prefix, so that only the whole name matches:
        // "DISPLAY=:5" and a bare "DISPLAY" both drop our "DISPLAY=..." entry, but neither would
        // touch "DISPLAY_X=1".
        const std::string name = equals == std::string::npos ? entry + "=" : entry.substr(0, equals + 1);
        std::erase_if(entries, [&name](const std::string& own) { return own.rfind(name, 0) == 0; });
        entries.push_back(entry);
    }
    return std::make_unique<test::ChildProcess>(path, arguments, test::ChildProcess::Options{entries, runAs});
}

std::unique_ptr<test::ChildProcess> ProgramRig::startCompanion(std::optional<uid_t> runAs) {
    // Where any user may start it.
    ::chmod(scratch.path().c_str(), 0755);
    const std::string program = scratch.subdir("companion") + "/RLC_kt17.exe";
    struct stat info {};
    // The copy is made once; later companions of the same rig start from the file already there.
    if (::stat(program.c_str(), &info) != 0) test::CopyExecutable("/bin/sleep", program);
    // The companion is a renamed sleep that ends by itself after 120 seconds, should nobody stop
    // it sooner.
    auto companion = std::make_unique<test::ChildProcess>(program, std::vector<std::string>{"120"},
                                                          test::ChildProcess::Options{{}, runAs});
    test::WaitForProcessName(companion->pid(), "RLC_kt17.exe", 10s);
    return companion;
}

// Only the start of the caption has to match, so whatever follows the first word is free to
// change. A window that has no caption yet is passed over.
std::optional<test::XClient::Window> ProgramRig::waitForMainWindow(pid_t pid, std::chrono::milliseconds limit) {
    return x.waitForWindow(pid, limit, [this](test::XClient::Window window) {
        const auto caption = x.text(window, "_NET_WM_NAME");
        return caption && caption->rfind("Прошивка", 0) == 0;
    });
}

std::optional<test::XClient::Window> ProgramRig::waitForOtherWindow(pid_t pid, test::XClient::Window besides,
                                                                    std::chrono::milliseconds limit) {
    return x.waitForWindow(pid, limit, [besides](test::XClient::Window window) { return window != besides; });
}

// Wants the whole caption, unlike waitForMainWindow(). The check comes before the clock is looked
// at, so even a zero limit gets one look; with 25 ms the looks fall at about 0, 10 and 20 ms. A
// missing caption compares as unequal.
bool ProgramRig::waitForCaption(test::XClient::Window window, const std::string& caption,
                                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (x.text(window, "_NET_WM_NAME") == caption) return true;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// False as well when the process is still running at the limit or was ended by a signal;
// WEXITSTATUS means something only after WIFEXITED.
bool ProgramRig::endsWithStatusZero(test::ChildProcess& process, std::chrono::milliseconds limit) {
    const auto status = process.wait(limit);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Only SIGKILL counts: a normal exit, another signal or a process outliving the limit gives false.
bool ProgramRig::killedWithin(test::ChildProcess& process, std::chrono::milliseconds limit) {
    const auto status = process.wait(limit);
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}

}  // namespace kt17::program

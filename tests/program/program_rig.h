#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/child_process.h"
#include "tests/app/scratch_dir.h"
#include "tests/hidraw/hidraw_testbed.h"
#include "tests/hidraw/locked_instrument.h"
#include "tests/support/x_server.h"

namespace kt17::program {

// The start-up caption, as the window shows it before an instrument is announced.
inline const std::string kStartupCaption = "Прошивка версии  F1.19 для КТ17";
// The caption once the instrument is announced.
inline const std::string kInstrumentCaption = "Прошивка версии F1.19 для квирон КТ-17";

// The tool as it is shipped, the kt17-updater program itself, run as the
// user runs it: on an X server of its own (Xvfb, no window manager), its
// devices those of a umockdev testbed (none unless plugged; the simulated
// instrument behind an emulated hidraw node), its instance lock where the
// user's uid puts it. Looked at and driven only from outside, through the X
// server. The binary must run under umockdev's preload (umockdev-wrapper),
// which the programs it starts inherit, in a mount namespace of its own
// (tests/hidraw/own-mounts).
class ProgramRig {
public:
    // The X server's one screen is that large.
    explicit ProgramRig(int screenWidth = 1024, int screenHeight = 768);
    ~ProgramRig();
    ProgramRig(const ProgramRig&) = delete;
    ProgramRig& operator=(const ProgramRig&) = delete;

    // Declared first: the testbed refers to it until it goes.
    hidraw::LockedInstrument instrument;
    hidraw::HidrawTestbed testbed;
    test::ScratchDir scratch;
    test::XvfbServer server;
    test::XClient x;

    // The tool's path, and the instance name its lock goes by.
    static std::string programPath();
    static std::string instanceName();
    // The directory the tool takes its instance lock in: the user's own,
    // as for every start of the tool.
    static std::string lockDirectory();

    // Starts kt17-updater with these arguments and extra environment entries
    // ("NAME=value", replacing the rig's own and the test's; a bare "NAME"
    // removes it), as this user or another (root only).
    std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& arguments = {},
                                              const std::vector<std::string>& environment = {},
                                              std::optional<uid_t> runAs = std::nullopt);
    // The same for another program of the build (the demo).
    std::unique_ptr<test::ChildProcess> startProgram(const std::string& path,
                                                     const std::vector<std::string>& arguments,
                                                     const std::vector<std::string>& environment = {},
                                                     std::optional<uid_t> runAs = std::nullopt);
    // A stand-in for the companion program (sleep under its image name), of
    // this user or another (root only).
    std::unique_ptr<test::ChildProcess> startCompanion(std::optional<uid_t> runAs = std::nullopt);

    // The process's main window once mapped: a window whose caption starts
    // with "Прошивка". Nothing on time-out.
    std::optional<test::XClient::Window> waitForMainWindow(
        pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // A mapped window of pid other than the given one. Nothing on time-out.
    std::optional<test::XClient::Window> waitForOtherWindow(
        pid_t pid, test::XClient::Window besides, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits until the window's _NET_WM_NAME reads caption.
    bool waitForCaption(test::XClient::Window window, const std::string& caption,
                        std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Whether the process ended on its own with exit status 0 within limit.
    static bool endsWithStatusZero(test::ChildProcess& process,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Whether it was ended by SIGKILL within limit.
    static bool killedWithin(test::ChildProcess& process, std::chrono::milliseconds limit);

    int plugInstrument() { return testbed.plug(instrument); }

private:
    std::string runtimeDir_;  // $XDG_RUNTIME_DIR for Qt; the lock does not go by it
};

}  // namespace kt17::program

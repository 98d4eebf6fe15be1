/*
 * Finds the programs a wine test run needs and prepares the X server and prefix they run in.
 * WineSetup::find collects the paths, or a reason why the run cannot go ahead; WinePrefix uses
 * them to write registry values and then place the updater and kt17ctl under C:\kt17. Its wine
 * commands go through RunToEnd, and endSession closes the session after the registry step and
 * after an install, so the next program starts a new one.
 */
#include "tests/winehid/wine_setup.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kt17::winehid {
namespace {

using namespace std::chrono_literals;

bool IsFile(const std::string& path) { return !path.empty() && std::filesystem::is_regular_file(path); }

// A cache entry of a CMake build directory ("NAME:TYPE=value").
std::string CacheValue(const std::string& buildDir, const std::string& name) {
    std::ifstream cache(buildDir + "/CMakeCache.txt");
    for (std::string line; std::getline(cache, line);) {
        if (line.rfind(name + ":", 0) != 0) continue;
        const auto equals = line.find('=');
        // Only the first equals sign splits the line: KT17_INSTALLER:FILEPATH=/b/a=1.exe gives
        // /b/a=1.exe.
        return equals == std::string::npos ? std::string{} : line.substr(equals + 1);
    }
    return {};
}

// Runs a wine tool to its end; true when it ended with 0.
bool RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, std::chrono::milliseconds limit) {
    test::ChildProcess tool(program, arguments, {environment, std::nullopt});
    tool.closeInput();
    const auto status = tool.wait(limit);
    // No status within the limit, death by a signal and a nonzero exit all count as failure.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace

// Wine, wineserver, the probe and the window driver are required. The updater, kt17ctl and the
// installer may be missing; their paths then stay empty, which WinePrefix tests before using them.
std::optional<WineSetup> WineSetup::find(std::string& reason) {
    WineSetup setup;
    setup.wine = KT17_WINE_LOADER;
    setup.wineserver = KT17_WINESERVER;
    setup.preloadShim = KT17_NOCTTY_PRELOAD;
    const char* build = std::getenv("KT17_WINE_BUILD_DIR");
    if (build == nullptr || *build == '\0') {
        reason = "KT17_WINE_BUILD_DIR names no Windows build (configure with -DKT17_WINE_BUILD_DIR=<a mingw build>)";
        return std::nullopt;
    }
    setup.windowsBuild = build;
    setup.hidProbeExe = setup.windowsBuild + "/tests/win/winehid/kt17_wine_hid_probe.exe";
    setup.windowDriverExe = setup.windowsBuild + "/tests/win/winehid/kt17_wine_window_driver.exe";
    const std::string updater = setup.windowsBuild + "/app/kt17-updater.exe";
    if (IsFile(updater)) setup.updaterExe = updater;
    const std::string kt17ctl = setup.windowsBuild + "/cli/kt17ctl.exe";
    if (IsFile(kt17ctl)) setup.kt17ctlExe = kt17ctl;
    setup.imageFile = CacheValue(setup.windowsBuild, "KT17_FIRMWARE_IMAGE");
    if (const std::string installer = CacheValue(setup.windowsBuild, "KT17_INSTALLER"); IsFile(installer)) {
        setup.installerExe = installer;
    }
    if (!IsFile(setup.wine) || !IsFile(setup.wineserver)) {
        reason = "wine is not installed (" + setup.wine + ")";
        return std::nullopt;
    }
    if (!IsFile(setup.hidProbeExe) || !IsFile(setup.windowDriverExe)) {
        reason = "the Windows build " + setup.windowsBuild +
                 " lacks the rig's agents (build kt17_wine_hid_probe and kt17_wine_window_driver there)";
        return std::nullopt;
    }
    return setup;
}

XvfbDisplay::XvfbDisplay() {
    // Xvfb itself must not run under umockdev's preload.
    server_ = std::make_unique<test::ChildProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
        test::ChildProcess::Options{{"LD_PRELOAD="}, std::nullopt});
    // With -displayfd 1 the server picks a free display and writes its number to standard output
    // once it is ready, so this line both names the display and ends the wait: "7" becomes ":7".
    if (const auto number = server_->readLine(30s); number && !number->empty()) name_ = ":" + *number;
}

XvfbDisplay::~XvfbDisplay() {
    if (server_) {
        server_->kill(SIGTERM);
        server_->wait(5s);
    }
}

WinePrefix::WinePrefix(const WineSetup& setup, const std::string& display)
    : setup_(setup), path_(scratch_.subdir("prefix")) {
    const auto environment = this->environment(display);
    // The first wine command also creates the prefix, so it gets 180 s where the second gets 60 s.
    ready_ = RunToEnd(setup.wine, {"reg", "add", "HKLM\\System\\CurrentControlSet\\Services\\winebus", "/v",
                                   "Enable SDL", "/t", "REG_DWORD", "/d", "0", "/f"},
                      environment, 180s) &&
             // No window manager runs on the rig's display: unmanaged windows
             // spare wine its wait for one whenever a window (a box) goes.
             RunToEnd(setup.wine, {"reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t",
                                   "REG_SZ", "/d", "N", "/f"},
                      environment, 60s);
    // This session began before the values were set; ending it makes winebus read them when the
    // next one starts.
    endSession();
    if (!ready_) return;
    if (!setup.installerExe.empty()) {
        // Exit status 0 is not enough: the updater must be in place, and kt17ctl too if the build
        // has one.
        installed_ = RunToEnd(setup.wine, {setup.installerExe, "/S", "/D=C:\\kt17"}, environment, 120s) &&
                     IsFile(updaterPath()) && (setup.kt17ctlExe.empty() || IsFile(kt17ctlPath()));
        endSession();
        return;  // a failed install leaves the programs missing: every scenario fails
    }
    std::filesystem::create_directories(path_ + "/drive_c/kt17");
    if (!setup.updaterExe.empty()) test::CopyExecutable(setup.updaterExe, updaterPath());
    if (!setup.kt17ctlExe.empty()) test::CopyExecutable(setup.kt17ctlExe, kt17ctlPath());
}

WinePrefix::~WinePrefix() { endSession(); }

std::vector<std::string> WinePrefix::environment(const std::string& display) const {
    const char* preload = std::getenv("LD_PRELOAD");
    // The shim first, so its O_NOCTTY reaches umockdev's open too.
    std::string preloads = setup_.preloadShim;
    // An inherited preload is appended, not dropped: shim /a.so and inherited /b.so give
    // LD_PRELOAD=/a.so:/b.so.
    if (preload != nullptr && *preload != '\0') preloads += std::string(":") + preload;
    // Disabling mscoree and mshtml keeps wine from offering to install Mono and Gecko while it
    // makes the prefix.
    return {"WINEPREFIX=" + path_, "WINEARCH=win64", "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
            "DISPLAY=" + display, "LD_PRELOAD=" + preloads};
}

void WinePrefix::endSession() const {
    const std::vector<std::string> environment{"WINEPREFIX=" + path_};
    // The -k call ends the session and -w waits until the server is gone. Both results are
    // ignored, since having no session to end is normal. Each call may take up to 30 s.
    RunToEnd(setup_.wineserver, {"-k"}, environment, 30s);
    RunToEnd(setup_.wineserver, {"-w"}, environment, 30s);
}

}  // namespace kt17::winehid

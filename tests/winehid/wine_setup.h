#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/child_process.h"
#include "tests/app/scratch_dir.h"

namespace kt17::winehid {

// What the rig runs: wine's tools, the preload shim, and the programs of a
// Windows cross build of this tree (the tool, the HID probe, the window
// driver) with the application image that build carries.
struct WineSetup {
    std::string wine;
    std::string wineserver;
    std::string preloadShim;
    std::string windowsBuild;
    std::string updaterExe;   // empty until the build has the tool
    std::string kt17ctlExe;   // empty until the build has the command line
    std::string installerExe; // the build's installer; empty where it makes none
    std::string hidProbeExe;
    std::string windowDriverExe;
    std::string imageFile;    // the raw image the tool was built with; empty: the synthetic one

    // From KT17_WINE_BUILD_DIR and the paths this rig was built with;
    // nothing, with why in reason, when the Windows build is not there.
    static std::optional<WineSetup> find(std::string& reason);
};

// An X server of the rig's own: wine draws its windows there, and its
// device notifications need one.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<test::ChildProcess> server_;
    std::string name_;
};

// A wine prefix made for the rig, once: booted, with winebus told to leave
// its SDL bus off (with it on, wine 8 starts only that bus and no hidraw
// device appears), windows left unmanaged, and the tool installed into
// C:\kt17 by the build's installer (a silent install), kt17-updater.exe and
// kt17ctl.exe there; copied there by the rig where the build has no installer.
class WinePrefix {
public:
    WinePrefix(const WineSetup& setup, const std::string& display);
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    bool ready() const { return ready_; }
    // The programs came by the installer, not as copies.
    bool installed() const { return installed_; }
    const std::string& path() const { return path_; }
    // The tool's copy inside the prefix, as Linux and as Windows name it.
    std::string updaterPath() const { return path_ + "/drive_c/kt17/kt17-updater.exe"; }
    static constexpr const char* kUpdaterWindowsPath = "C:\\kt17\\kt17-updater.exe";
    std::string kt17ctlPath() const { return path_ + "/drive_c/kt17/kt17ctl.exe"; }
    static constexpr const char* kKt17ctlWindowsPath = "C:\\kt17\\kt17ctl.exe";
    // What every wine process of the rig runs with.
    std::vector<std::string> environment(const std::string& display) const;
    // Ends the running wine session, if any, and waits for it to be gone.
    void endSession() const;

private:
    const WineSetup& setup_;
    test::ScratchDir scratch_;
    std::string path_;
    bool ready_ = false;
    bool installed_ = false;
};

}  // namespace kt17::winehid

#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using Display = struct _XDisplay;

namespace kt17::test {

// An X server of the test's own: Xvfb on a display number it picks itself,
// no window manager, gone with the object.
class XvfbServer {
public:
    explicit XvfbServer(int width = 1024, int height = 768);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What part of a window looked like: 0xRRGGBB per pixel, row by row.
struct XImageCopy {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    // Pixels for which wanted(pixel) holds.
    int count(bool (*wanted)(std::uint32_t)) const;
    bool uniform() const;
};

// A client of that server looking at the program's windows from outside, as
// a window manager and the user see them: the properties the program set on
// its top-level windows, their places, their pixels; and the user's input,
// sent through the server (XTEST) as real clicks and keys.
class XClient {
public:
    using Window = unsigned long;

    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Mapped top-level windows whose _NET_WM_PID is pid, oldest first.
    std::vector<Window> windowsOf(pid_t pid);
    // Waits until pid has a mapped top-level window for which accept holds
    // (any, without accept); that window, or nothing on time-out.
    std::optional<Window> waitForWindow(pid_t pid, std::chrono::milliseconds limit,
                                        const std::function<bool(Window)>& accept = {});
    // Every top-level window of pid that has been mapped since this client
    // connected, in the order of their first mapping, also those gone since
    // (as far as the mapping was seen while the window still existed).
    std::vector<Window> everMappedBy(pid_t pid);
    // Waits, blocked on the connection, for the server to report the mapping
    // of a top-level window of pid not seen mapped before; returns as soon as
    // it arrives (for timing), or nothing on time-out.
    std::optional<Window> waitForNewMapping(pid_t pid, std::chrono::milliseconds limit);
    // Whether the server still knows the window and it is mapped.
    bool isMapped(Window window);

    // A text property's bytes (STRING, UTF8_STRING or COMPOUND_TEXT as they
    // are); nothing when the window has no such property.
    std::optional<std::string> text(Window window, const char* property);
    // The names of the atoms in an ATOM-list property (_NET_WM_STATE, ...).
    std::vector<std::string> atoms(Window window, const char* property);
    bool hasProperty(Window window, const char* property);
    // WM_CLASS: instance name, class name.
    std::vector<std::string> windowClass(Window window);
    // Place on the screen and size of the window's client area.
    XRect geometry(Window window);

    // The pointer moves to (x, y) inside the window and button 1 clicks.
    void click(Window window, int x, int y);
    // The pointer moves into the window and a key (an X keysym) is pressed
    // and released.
    void pressKey(Window window, unsigned long keysym);
    // The close request a window manager sends for the title bar's close
    // button (WM_DELETE_WINDOW).
    void askToClose(Window window);

    XImageCopy capture(Window window, XRect area);
    XImageCopy capture(Window window);
    // The screen itself (the root window, with all that lies on it) in area.
    XImageCopy captureScreen(XRect area);

    // Handles what the server has sent and returns: lets event bookkeeping
    // (everMappedBy) catch up.
    void sync();

private:
    std::optional<pid_t> pidOf(Window window);
    unsigned long atom(const char* name);
    // Handles every event already received; returns the windows newly seen mapped.
    std::vector<Window> drainEvents();

    struct MappedWindow {
        Window window;
        std::optional<pid_t> pid;  // as it was when the mapping was seen
    };
    Display* display_ = nullptr;
    std::vector<MappedWindow> mapped_;  // in order of first mapping
};

}  // namespace kt17::test

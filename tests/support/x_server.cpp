/*
 * Runs a separate Xvfb server as a child process and lets a test watch, operate and photograph the
 * windows on it. XvfbServer learns its display name from the server, and XClient connects to a
 * display by such a name. The client listens for windows being mapped and keeps them in mapped_
 * with their owner's process id; waiting, ordering and history all draw on that list. Windows are
 * matched to a process through their _NET_WM_PID property, so one that does not set it is not
 * found by pid.
 */
#include "tests/support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

// Windows come and go while they are looked at; a request about one that
// has just gone fails harmlessly instead of ending the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Lets unique_ptr own memory allocated by Xlib, which has to be released with XFree and not with
// delete.
struct XFreeDeleter {
    void operator()(void* data) const {
        if (data != nullptr) XFree(data);
    }
};

// One window property as the server holds it; type None when absent.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

// The length counts 32-bit units, so 4096 reads up to 16384 bytes. An absent property is still a
// successful call and leaves the type None. If the property exists with a type other than the
// wanted one, the real type comes back without data, so callers check the type before they use the
// data.
Property ReadProperty(Display* display, ::Window window, Atom name, long length, Atom wanted) {
    Property property;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, length, False, wanted, &property.type, &property.format,
                           &property.count, &after, &data) != Success) {
        return {};
    }
    property.data.reset(data);
    return property;
}

}  // namespace

int XImageCopy::count(bool (*wanted)(std::uint32_t)) const {
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), wanted));
}

// An empty copy counts as uniform, and front() is not reached for it. A failed capture gives such
// a copy, so a caller may want to check that there are pixels first.
bool XImageCopy::uniform() const {
    return std::all_of(pixels.begin(), pixels.end(), [this](std::uint32_t p) { return p == pixels.front(); });
}

XvfbServer::XvfbServer(int width, int height) {
    int ready[2];
    // Close-on-exec keeps both ends out of any program started meanwhile. The child lifts it for
    // the write end only, just before it becomes Xvfb.
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string fd = std::to_string(ready[1]);
    // For example 800 and 600 give "800x600x24"; a depth of 24 matches the 24 bits that capture
    // keeps of each pixel.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // Without any preload of the test (umockdev's, a sanitizer's): the
    // server is not what is under test.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0) environment.emplace_back(*entry);
    }
    // The pointers lead into the strings of environment, which must not grow from here on. Both
    // arrays are ready before the fork, leaving the child little to do before it starts the
    // server.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // With -displayfd the server picks a free display number itself and writes it to the pipe once
    // it is ready, so parallel runs do not clash and no waiting time has to be guessed.
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::fcntl(ready[1], F_SETFD, 0);  // the one descriptor Xvfb writes its display to
        // Only the server's error output is silenced; if /dev/null cannot be opened, it simply
        // stays visible.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
        ::execvpe("Xvfb", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    // Reading blocks until the server has sent its number and a newline. If the child dies first,
    // the read reports end of file, but only because the parent has already closed its own write
    // end; otherwise this would hang.
    std::string number;
    char ch = 0;
    while (::read(ready[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(ready[0]);
    // The destructor does not run when a constructor throws, so the child has to be killed and
    // reaped here.
    if (number.empty()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    // A server that reports "99" is reached as ":99".
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // The check matters because kill with 0 would signal the test's own process group. Waiting
    // after the signal reaps the child, so no zombie stays behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

XClient::XClient(const std::string& display) {
    // Set before connecting, because Xlib's default handler ends the process on the first error.
    // The handler applies to every connection in the process.
    XSetErrorHandler(&IgnoreXError);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot connect to X display " + display);
    // Every top-level window's mapping reaches us.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    // Makes sure the server has taken the event selection before the constructor returns, so a
    // window mapped from now on is reported.
    XSync(display_, False);
}

XClient::~XClient() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

unsigned long XClient::atom(const char* name) {
    // False means the atom is created if the server does not know it yet.
    return XInternAtom(display_, name, False);
}

// Takes in the waiting events without blocking and returns the windows not seen before. Pop-ups
// that bypass the window manager are left out. Looking up an owner can bring in more events, which
// the loop condition then picks up.
std::vector<XClient::Window> XClient::drainEvents() {
    std::vector<Window> fresh;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(display_) ||
            event.xmap.override_redirect) {
            continue;
        }
        const Window window = event.xmap.window;
        // Whose it is, asked now while it most likely still exists. A later
        // client may get the id of a window gone with an earlier one.
        const std::optional<pid_t> owner = pidOf(window);
        // Window and owner count as one identity: a window hidden and shown again by the same
        // process is known, but the same id under another process is new.
        const bool known = std::any_of(mapped_.begin(), mapped_.end(), [&](const MappedWindow& seen) {
            return seen.window == window && seen.pid == owner;
        });
        if (!known) {
            mapped_.push_back({window, owner});
            fresh.push_back(window);
        }
    }
    return fresh;
}

// Reports only mappings that no earlier call has drained. sync, windowsOf and everMappedBy drain
// too, so a window they have already taken in is not returned here; waitForWindow finds windows
// that are already open.
std::optional<XClient::Window> XClient::waitForNewMapping(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const Window window : drainEvents()) {
            const bool ours = std::any_of(mapped_.begin(), mapped_.end(), [&](const MappedWindow& seen) {
                return seen.window == window && seen.pid == pid;
            });
            if (ours) return window;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is cut to whole milliseconds, so less than one counts as none. This
        // also keeps a negative value, which would mean waiting forever, away from poll.
        if (left.count() <= 0) return std::nullopt;
        // Sleeps until the X connection has data. Xlib's own queue was emptied just before, so no
        // event can sit there unnoticed while poll waits.
        pollfd ready{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
    }
}

// First waits until the server has handled every request sent so far, then moves the resulting
// mappings into mapped_.
void XClient::sync() {
    XSync(display_, False);
    drainEvents();
}

std::optional<pid_t> XClient::pidOf(Window window) {
    const Property pid = ReadProperty(display_, window, atom("_NET_WM_PID"), 1, XA_CARDINAL);
    if (pid.type != XA_CARDINAL || pid.format != 32 || pid.count != 1) return std::nullopt;
    // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits, hence
    // the cast to unsigned long.
    return static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(pid.data.get()));
}

bool XClient::isMapped(Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return false;
    // Viewable means that the window and all its ancestors are mapped.
    return attributes.map_state == IsViewable;
}

std::vector<XClient::Window> XClient::windowsOf(pid_t pid) {
    // Brings mapped_ up to date first, since the sort below takes its order from it.
    sync();
    std::vector<Window> found;
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return found;
    const std::unique_ptr<::Window, XFreeDeleter> owned(children);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window may vanish between the tree query and this request; it is then skipped.
        if (XGetWindowAttributes(display_, children[i], &attributes) == 0) continue;
        if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
        if (pidOf(children[i]) == pid) found.push_back(children[i]);
    }
    // Oldest first: in the order they were first mapped.
    std::stable_sort(found.begin(), found.end(), [this, pid](Window a, Window b) {
        const auto rank = [this, pid](Window w) {
            // The rank is the position in mapped_. A window not recorded there gets the size of
            // the list and so comes last, and the stable sort keeps such windows in the server's
            // stacking order.
            return std::find_if(mapped_.begin(), mapped_.end(),
                                [w, pid](const MappedWindow& seen) { return seen.window == w && seen.pid == pid; }) -
                   mapped_.begin();
        };
        return rank(a) < rank(b);
    });
    return found;
}

std::optional<XClient::Window> XClient::waitForWindow(pid_t pid, std::chrono::milliseconds limit,
                                                      const std::function<bool(Window)>& accept) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Looks at least once, even with a limit of zero. An empty accept takes the first window,
    // which is the oldest.
    do {
        for (const Window window : windowsOf(pid)) {
            if (!accept || accept(window)) return window;
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Includes windows that have since been closed, because mapped_ is a history and not the current
// state.
std::vector<XClient::Window> XClient::everMappedBy(pid_t pid) {
    sync();
    std::vector<Window> found;
    for (const MappedWindow& seen : mapped_) {
        if (seen.pid == pid) found.push_back(seen.window);
    }
    return found;
}

// An absent property gives no value, while one that is present but not made of bytes gives an
// empty string, so the two can be told apart.
std::optional<std::string> XClient::text(Window window, const char* property) {
    const Property text = ReadProperty(display_, window, atom(property), 4096, AnyPropertyType);
    if (text.type == None) return std::nullopt;
    if (text.format != 8) return std::string{};
    return std::string(reinterpret_cast<const char*>(text.data.get()), text.count);
}

bool XClient::hasProperty(Window window, const char* property) {
    // A length of zero fetches no data; the type alone tells whether the property exists.
    return ReadProperty(display_, window, atom(property), 0, AnyPropertyType).type != None;
}

std::vector<std::string> XClient::atoms(Window window, const char* property) {
    std::vector<std::string> names;
    const Property list = ReadProperty(display_, window, atom(property), 1024, XA_ATOM);
    if (list.type != XA_ATOM || list.format != 32) return names;
    const auto* atoms = reinterpret_cast<const Atom*>(list.data.get());
    for (unsigned long i = 0; i < list.count; ++i) {
        // The name is null if the lookup fails; an empty string then holds its place, so the
        // result keeps one entry per atom.
        const std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display_, atoms[i]));
        names.emplace_back(name ? name.get() : "");
    }
    return names;
}

std::vector<std::string> XClient::windowClass(Window window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) return {};
    // Instance name first, then class name. The strings are copied before Xlib's own are freed
    // below.
    std::vector<std::string> names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

XRect XClient::geometry(Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return {};
    int x = 0;
    int y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent, so the window's corner is translated
    // into screen coordinates instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

void XClient::click(Window window, int x, int y) {
    const XRect place = geometry(window);
    // XTest works in screen coordinates: with the window at 100, 50, a click at 10, 20 goes to
    // 110, 70. It acts like real input, so whatever window lies on top there receives it.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), place.x + x, place.y + y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void XClient::pressKey(Window window, unsigned long keysym) {
    const XRect place = geometry(window);
    XTestFakeMotionEvent(display_, DefaultScreen(display_), place.x + place.width / 2,
                         place.y + place.height / 2, CurrentTime);
    // No window manager gives the window the keyboard focus; the user's
    // click on it would.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    // No modifier is held, so the keysym should be one its key gives without Shift.
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

// Sends the message a window manager sends when the user closes a window. It is a request: the
// program decides what to do, and a return from here does not mean the window is gone.
void XClient::askToClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

XImageCopy XClient::capture(Window window, XRect area) {
    XImageCopy copy;
    // The area is relative to the window and must lie inside it, and the window must be viewable;
    // otherwise the server refuses and the copy stays without pixels.
    XImage* image = XGetImage(display_, window, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return copy;
    copy.width = area.width;
    copy.height = area.height;
    copy.pixels.reserve(static_cast<std::size_t>(area.width * area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            // Pixels are stored row by row, so x 3, y 2 in a copy 100 wide is at index 203. The
            // mask keeps the 24 colour bits and drops anything above them.
            copy.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFUL));
        }
    }
    XDestroyImage(image);
    return copy;
}

XImageCopy XClient::capture(Window window) {
    const XRect place = geometry(window);
    // The origin is 0, 0 and not the place on screen, since capture counts from the window's own
    // corner.
    return capture(window, {0, 0, place.width, place.height});
}

XImageCopy XClient::captureScreen(XRect area) {
    // For the root window, the area is in screen coordinates.
    return capture(DefaultRootWindow(display_), area);
}

}  // namespace kt17::test

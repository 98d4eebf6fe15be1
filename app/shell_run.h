#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kt17 {

class EventLoop;
class MessageBoxes;

// What the window's maker gets from the shell.
struct ShellContext {
    std::string instanceName;  // the running program file, as the lock knows it
    MessageBoxes& boxes;       // boxes owned by no window, blocking none
    EventLoop& loop;           // the UI thread's event loop
};

// What the window's maker hands over: the window together with everything
// that must live exactly as long as it (its controller, state and handlers).
class ShellForm {
public:
    virtual ~ShellForm() = default;
    // Shows the window; the event loop then runs until it is closed.
    virtual void show() = 0;
};

// The window's maker: builds the window and runs its creation handler
// (FormCreate) before returning it; the shell shows it. Returning null ends
// the program without a window.
using FormFactory = std::function<std::unique_ptr<ShellForm>(const ShellContext&)>;

// The program from start to end, exit code 0:
//  0. on Linux, with no display to open a window on (no DISPLAY, no
//     WAYLAND_DISPLAY, no Qt platform asked for), one line on standard
//     error says so and the program ends with 1, before anything else;
//  1. high-dpi scaling is switched off (the layout is in pixels): on Linux
//     Qt's, on Windows the manifest declares no dpi awareness;
//  2. the one-copy-per-program-file lock is taken; a second copy (or one
//     that cannot wait on the lock) shows the second-instance box and ends
//     without a window, and a copy that finds no private place for the lock
//     says so in a box of its own and ends the same way;
//  3. the application object (given no arguments but the program name), Qt's
//     Russian texts and the window fonts (Linux);
//  4. createForm, then the window is shown (it centres itself) and the
//     event loop runs until it is closed; closing it ends the program also
//     while a message box is open (the box goes with it);
//  5. the lock is given back, then the window and the application object go.
// Anything thrown out of createForm or the loop ends the program quietly.
int RunShell(int argc, char** argv, const FormFactory& createForm);

}  // namespace kt17

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/winehid/wine_agent.h"

namespace kt17::winehid {

struct TopWindow {
    std::string handle;
    std::string className;
    bool visible = false;
    std::string owner;  // "0": none
    std::string title;
};

struct ChildWindow {
    std::string handle;
    std::string className;
    int id = 0;
    bool enabled = false;
    bool visible = false;
    int left = 0;
    int top = 0;
    std::string text;
};

// A message box as the system shows it: its caption and its text.
struct Box {
    TopWindow window;
    std::string text;
    std::string okButton;
};

// The tool's window as read through the Win32 API: the components by their
// kind and place.
struct ToolWindow {
    TopWindow window;
    std::string label1;
    std::string e1;
    std::string l3;
    std::string b1;
    bool b1Enabled = false;
    std::string log;       // the list box
    std::string progress;  // the progress bar
};

// What the window driver under wine sees of the session's windows.
class ToolView {
public:
    explicit ToolView(WineAgent& driver) : driver_(driver) {}

    std::vector<TopWindow> topWindows();
    std::vector<ChildWindow> children(const std::string& window);
    // The tool's main windows: visible, captioned "Прошивка...", not boxes.
    std::vector<TopWindow> mainWindows();
    std::optional<ToolWindow> tool();
    std::vector<Box> boxes();
    std::vector<std::string> logLines(const ToolWindow& tool);
    // Position and maximum of the progress bar.
    std::pair<long, long> progress(const ToolWindow& tool);
    void click(const std::string& button);
    void close(const std::string& window);

private:
    WineAgent& driver_;
};

}  // namespace kt17::winehid

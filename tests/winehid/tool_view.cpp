/*
 * Turns the window driver's tab-separated answers into typed windows, and clicks and closes into
 * commands for it. Everything rests on topWindows and children: mainWindows and boxes filter the
 * top windows, and tool sorts one main window's children into named components. The handles found
 * that way are passed back as text in later commands, and no snapshot is kept between calls.
 */
#include "tests/winehid/tool_view.h"

namespace kt17::winehid {
namespace {

// The window class Windows gives to dialogs, message boxes among them.
const std::string kBoxClass = "#32770";
const std::string kCaptionLead = "Прошивка";
constexpr int kMessageTextId = 0xFFFF;  // the text of a MessageBox
constexpr int kOkId = 1;                // IDOK

}  // namespace

std::vector<TopWindow> ToolView::topWindows() {
    std::vector<TopWindow> windows;
    for (const auto& line : driver_.askList("top")) {
        const auto f = Fields(line);
        // Field 2 is not used. An empty title still makes seven fields, because Fields keeps an
        // empty one after a final tab.
        if (f.size() < 7 || f[0] != "window") continue;
        windows.push_back({f[1], f[3], f[4] == "1", f[5], f[6]});
    }
    return windows;
}

std::vector<ChildWindow> ToolView::children(const std::string& window) {
    std::vector<ChildWindow> kids;
    for (const auto& line : driver_.askList("kids " + window)) {
        const auto f = Fields(line);
        if (f.size() < 9 || f[0] != "child") continue;
        kids.push_back({f[1], f[2], std::stoi(f[3]), f[4] == "1", f[5] == "1", std::stoi(f[6]), std::stoi(f[7]), f[8]});
    }
    return kids;
}

std::vector<TopWindow> ToolView::mainWindows() {
    std::vector<TopWindow> found;
    for (auto& window : topWindows()) {
        // rfind from position 0 is a test for the prefix.
        if (window.visible && window.className != kBoxClass && window.title.rfind(kCaptionLead, 0) == 0) {
            found.push_back(window);
        }
    }
    return found;
}

std::optional<ToolWindow> ToolView::tool() {
    const auto windows = mainWindows();
    // With two copies open there is no telling which is meant, so this gives nothing, just as with
    // none.
    if (windows.size() != 1) return std::nullopt;
    ToolWindow tool;
    tool.window = windows.front();
    for (const auto& kid : children(tool.window.handle)) {
        const bool button = kid.className == "Button";
        // The places are tested before the classes, so moving a component in the tool's layout
        // means changing the numbers here.
        if (button && kid.left == 5 && kid.top == 5) {
            tool.b1 = kid.handle;
            tool.b1Enabled = kid.enabled;
        } else if (kid.left == 11 && kid.top == 70) {
            tool.label1 = kid.text;
        } else if (kid.left == 280 && kid.top == 177) {
            tool.l3 = kid.text;
        } else if (kid.className == "Edit") {
            tool.e1 = kid.text;
        } else if (kid.className == "ListBox") {
            tool.log = kid.handle;
        } else if (kid.className == "msctls_progress32") {
            tool.progress = kid.handle;
        }
    }
    // Later commands need these three handles; a half-built window counts as none. Texts may be
    // empty.
    if (tool.b1.empty() || tool.log.empty() || tool.progress.empty()) return std::nullopt;
    return tool;
}

std::vector<Box> ToolView::boxes() {
    std::vector<Box> found;
    for (auto& window : topWindows()) {
        // Owner and caption are not looked at, so each visible dialog in the session is reported,
        // with text and button empty if not found.
        if (!window.visible || window.className != kBoxClass) continue;
        Box box{window, {}, {}};
        for (const auto& kid : children(window.handle)) {
            if (kid.className == "Static" && kid.id == kMessageTextId) box.text = kid.text;
            if (kid.className == "Button" && kid.id == kOkId) box.okButton = kid.handle;
        }
        found.push_back(std::move(box));
    }
    return found;
}

std::vector<std::string> ToolView::logLines(const ToolWindow& tool) {
    std::vector<std::string> lines;
    for (const auto& line : driver_.askList("items " + tool.log)) {
        const auto f = Fields(line);
        if (f.size() >= 2 && f[0] == "item") lines.push_back(f[1]);
    }
    return lines;
}

std::pair<long, long> ToolView::progress(const ToolWindow& tool) {
    const auto f = Fields(driver_.ask("progress " + tool.progress));
    // A malformed answer gives -1, which cannot be taken for a bar at 0.
    if (f.size() < 3) return {-1, -1};
    return {std::stol(f[1]), std::stol(f[2])};
}

// The answer is ignored but still read, which keeps commands and answers in step.
void ToolView::click(const std::string& button) { driver_.ask("click " + button); }
void ToolView::close(const std::string& window) { driver_.ask("close " + window); }

}  // namespace kt17::winehid

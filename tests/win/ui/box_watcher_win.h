#pragma once

#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kt17::test {

// A message box of this process as another program would see it.
struct SeenBox {
    std::wstring caption;
    std::wstring text;
    bool hasIcon = false;
    bool errorIcon = false;          // the system's error (stop) icon
    bool owned = false;              // has an owner window
    std::vector<std::wstring> buttons;
};

// Looks for message boxes of this process from a thread of its own, the way
// the system lists them (top-level windows of class #32770), reads each and presses
// its OK button after holdOpen. Under wine a box inside another window of the
// program is never painted, so it is read through the API, not from pixels.
class BoxWatcher {
public:
    explicit BoxWatcher(std::chrono::milliseconds holdOpen = std::chrono::milliseconds(0));
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    std::vector<SeenBox> seen() const;
    std::size_t count() const;
    // Boxes of this process that are open right now.
    static std::size_t openBoxes();

private:
    void watch();

    const std::chrono::milliseconds holdOpen_;
    mutable std::mutex mutex_;
    std::vector<SeenBox> seen_;
    std::vector<HWND> handled_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kt17::test

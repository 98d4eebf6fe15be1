#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "device/exchange_services.h"
#include "device/form_view.h"

namespace kt17::test {

// A timer that only remembers whether it is enabled; tests tick handlers by hand.
class RecordingTimer : public TimerSwitch {
public:
    explicit RecordingTimer(bool enabled = false) : enabled_(enabled) {}
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool enabled() const override { return enabled_; }

private:
    bool enabled_;
};

// The window's state as handlers leave it, without a window.
class RecordingView : public FormView {
public:
    std::string caption = "Прошивка";
    std::string label1 = "Квирон КТ";
    std::string l3;
    std::string e1;
    bool b1Enabled = false;
    bool c1Checked = false;
    int pr1Maximum = 127;
    int pr1Position = 0;
    std::vector<std::string> log;
    RecordingTimer timer1{true};
    RecordingTimer timer2{false};
    RecordingTimer timer3{false};

    void setCaption(const std::string& text) override { caption = text; }
    void setLabel1(const std::string& text) override { label1 = text; }
    void setL3(const std::string& text) override { l3 = text; }
    void setE1(const std::string& text) override { e1 = text; }
    void setB1Enabled(bool enabled) override { b1Enabled = enabled; }
    void setC1Checked(bool checked) override { c1Checked = checked; }
    void setPr1Maximum(int maximum) override { pr1Maximum = maximum; }
    void setPr1Position(int position) override { pr1Position = position; }
    void clearLog() override { log.clear(); }
    void appendLog(const std::string& line) override { log.push_back(line); }
    TimerSwitch& Timer1() override { return timer1; }
    TimerSwitch& Timer2() override { return timer2; }
    TimerSwitch& Timer3() override { return timer3; }
};

// Counts pauses instead of sleeping.
class CountingPause : public Pause {
public:
    std::vector<std::chrono::milliseconds> pauses;
    void pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
    int count() const { return static_cast<int>(pauses.size()); }
    std::chrono::milliseconds total() const;
};

// Records every box; onShow (if set) runs inside show(), as events handled by
// a real box's own loop would.
class RecordingBoxes : public MessageBoxes {
public:
    struct Box {
        std::string text;
        std::string caption;
        BoxIcon icon;
    };
    std::vector<Box> shown;
    std::function<void()> onShow;
    void show(const std::string& text, const std::string& caption, BoxIcon icon) override;
};

}  // namespace kt17::test

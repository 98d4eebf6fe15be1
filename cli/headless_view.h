#pragma once

#include <functional>
#include <string>

#include "device/exchange_services.h"
#include "device/form_view.h"

namespace kt17::cli {

// A timer of a session without a window: it only holds Enabled. The session
// itself runs the handler of an enabled timer, as soon as the instrument has
// answered the one before.
class SwitchOnly final : public TimerSwitch {
public:
    explicit SwitchOnly(bool enabled) : enabled_(enabled) {}
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    bool enabled() const override { return enabled_; }

private:
    bool enabled_;
};

// The window's widgets as one session's handlers leave them, without a
// window: the front end reads them as structured status, and hears of every
// log line as it comes.
class HeadlessView final : public FormView {
public:
    std::string label1;
    std::string l3;
    bool b1Enabled = false;
    bool c1Checked = false;
    bool c1Set = false;  // set by the calibration, cleared by the session before a tick
    bool l3Set = false;  // the same for the battery
    SwitchOnly timer1{true};
    SwitchOnly timer2{false};
    SwitchOnly timer3{false};

    std::function<void(const std::string&)> onLogLine;

    void setCaption(const std::string&) override {}
    void setLabel1(const std::string& text) override { label1 = text; }
    void setL3(const std::string& text) override {
        l3 = text;
        l3Set = true;
    }
    void setE1(const std::string&) override {}
    void setB1Enabled(bool enabled) override { b1Enabled = enabled; }
    void setC1Checked(bool checked) override {
        c1Checked = checked;
        c1Set = true;
    }
    void setPr1Maximum(int) override {}
    void setPr1Position(int) override {}
    void clearLog() override {}
    void appendLog(const std::string& line) override {
        if (onLogLine) onLogLine(line);
    }
    TimerSwitch& Timer1() override { return timer1; }
    TimerSwitch& Timer2() override { return timer2; }
    TimerSwitch& Timer3() override { return timer3; }
};

// The boxes of a session without a window: each is told as a log line of its
// own and returns at once, as a box the user has dismissed. Nothing runs
// inside one, so no handler is ever entered again while it runs.
class HeadlessBoxes final : public MessageBoxes {
public:
    std::function<void(const std::string&)> onBox;
    void show(const std::string& text, const std::string& caption, BoxIcon icon) override;
};

}  // namespace kt17::cli

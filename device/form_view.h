#pragma once

#include <string>

#include "device/exchange_services.h"

namespace kt17 {

// A timer as the handlers use it. Enabling a running timer changes nothing;
// enabling a stopped one starts its interval from that moment; a stopped
// timer never ticks, not even a tick that fell due before it was stopped.
class TimerSwitch {
public:
    virtual ~TimerSwitch() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
};

// What the handlers may do to the window. Texts are UTF-8 and are always
// shown as plain text. The window implements it; handler tests use a
// recording one.
class FormView : public LogSink {
public:
    virtual void setCaption(const std::string& text) = 0;
    virtual void setLabel1(const std::string& text) = 0;   // status line
    virtual void setL3(const std::string& text) = 0;       // battery voltage
    virtual void setE1(const std::string& text) = 0;       // serial number
    virtual void setB1Enabled(bool enabled) = 0;           // update button
    virtual void setC1Checked(bool checked) = 0;           // calibration flag
    virtual void setPr1Maximum(int maximum) = 0;           // progress bar
    virtual void setPr1Position(int position) = 0;
    virtual void clearLog() = 0;
    // appendLog (from LogSink) adds a line at the end of the log.
    virtual TimerSwitch& Timer1() = 0;  // 500 ms status polling
    virtual TimerSwitch& Timer2() = 0;  // 1 ms block writer
    virtual TimerSwitch& Timer3() = 0;  // 2 ms update finisher
};

}  // namespace kt17

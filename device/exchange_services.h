#pragma once

#include <chrono>
#include <string>

namespace kt17 {

// The few things the protocol core reaches outside itself for. Tests inject
// versions that record instead of showing or sleeping.

class LogSink {
public:
    virtual ~LogSink() = default;
    // Appends exactly this line (UTF-8) at the end of the log.
    virtual void appendLog(const std::string& line) = 0;
};

class Pause {
public:
    virtual ~Pause() = default;
    // A plain blocking pause that handles no events.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

enum class BoxIcon { None, Error };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A box with no owner window and a single OK button; returns when
    // the user dismisses it. Events go on being handled meanwhile.
    virtual void show(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
};

}  // namespace kt17

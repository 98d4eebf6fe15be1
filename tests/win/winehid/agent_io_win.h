#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/win/kernel_handle.h"

namespace kt17::wine {

// The agents' side of the conversation with the rig: command lines read on a
// thread of their own (so the main thread can run a message loop), each one
// waking the main thread with a thread message; answers written whole, one
// line at a time, from any thread.
class AgentIo {
public:
    // Posted to the main thread for each line read, and once at the end of input.
    static constexpr UINT kLineMessage = WM_APP + 0x51;

    AgentIo();
    ~AgentIo();
    AgentIo(const AgentIo&) = delete;
    AgentIo& operator=(const AgentIo&) = delete;

    // The next line read, if any; nothing once input has ended and every
    // line was taken, or while none is waiting.
    std::optional<std::string> takeLine();
    bool inputEnded();

    static void say(const std::string& line);

private:
    void readLines(DWORD mainThread);

    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::thread reader_;
};

// Splits a command line at spaces.
std::deque<std::string> Words(const std::string& line);

}  // namespace kt17::wine

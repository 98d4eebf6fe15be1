/*
 * A reader thread cuts standard input into lines, queues them under a mutex and wakes the thread
 * that built the object. The wake-up message carries no text, so it may find several lines queued
 * or none. The receiver therefore takes lines until none is left, then asks whether input has
 * ended.
 */
#include "tests/win/winehid/agent_io_win.h"

#include <sstream>

namespace kt17::wine {

AgentIo::AgentIo() {
    const DWORD mainThread = ::GetCurrentThreadId();
    // The main thread needs a message queue before anything is posted to it.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    reader_ = std::thread([this, mainThread] { readLines(mainThread); });
}

AgentIo::~AgentIo() {
    // The reader ends with the input; a rig that went away closes it.
    if (reader_.joinable()) reader_.detach();
}

void AgentIo::readLines(DWORD mainThread) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string pending;
    char chunk[256];
    DWORD got = 0;
    while (::ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        pending.append(chunk, got);
        // A chunk can hold several lines or part of one: from "top\r\nki", "top" is queued and
        // "ki" waits for the next read.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            {
                const std::lock_guard lock(mutex_);
                lines_.push_back(std::move(line));
            }
            ::PostThreadMessageW(mainThread, kLineMessage, 0, 0);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    ::PostThreadMessageW(mainThread, kLineMessage, 0, 0);
}

std::optional<std::string> AgentIo::takeLine() {
    const std::lock_guard lock(mutex_);
    if (lines_.empty()) return std::nullopt;
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

bool AgentIo::inputEnded() {
    const std::lock_guard lock(mutex_);
    // Lines still waiting hold this back, so a loop that quits on it drops none.
    return ended_ && lines_.empty();
}

void AgentIo::say(const std::string& line) {
    static std::mutex writing;
    const std::lock_guard lock(writing);
    // Line and newline go out in one write under a lock shared by all callers, so answers from
    // different threads don't mix.
    const std::string whole = line + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), whole.data(), static_cast<DWORD>(whole.size()), &written,
                nullptr);
}

std::deque<std::string> Words(const std::string& line) {
    std::deque<std::string> words;
    std::istringstream stream(line);
    // A run of whitespace separates once, and a blank line gives an empty deque.
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

}  // namespace kt17::wine

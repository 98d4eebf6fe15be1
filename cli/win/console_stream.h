#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

namespace kt17::cli {

// Standard output or error for a stream of UTF-8 text. On a console the
// text goes out as UTF-16 through WriteConsoleW, so Cyrillic shows whatever
// the console's code page; to a pipe or a file it goes out as the UTF-8
// bytes it is. A character whose bytes are split between two writes is held
// back until it is whole.
class ConsoleStream final : public std::streambuf {
public:
    explicit ConsoleStream(DWORD standardHandle);
    ~ConsoleStream() override;
    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

    bool isConsole() const { return console_; }
    // Lets the console read terminal sequences (cursor moves, line clears);
    // false where it cannot (an old console, no console at all).
    bool enableTerminalSequences();

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void writeOut();

    HANDLE handle_;
    bool console_ = false;
    std::string pending_;
};

}  // namespace kt17::cli

#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "device/win/kernel_handle.h"

namespace kt17::test {

// A program started with its standard input and output on pipes of ours
// (its standard error goes to the output pipe too). Killed on destruction
// if it still runs.
class ChildProcess {
public:
    explicit ChildProcess(const std::wstring& program);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return static_cast<bool>(process_); }
    DWORD pid() const { return pid_; }

    // The next line it wrote (without the line end), or nothing if none
    // came within limit or its output closed first.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Closes its standard input: the probes end when they see that.
    void closeInput() { input_.reset(); }

    // Its exit code once it has ended, or nothing if it still runs after limit.
    std::optional<DWORD> wait(std::chrono::milliseconds limit);
    bool running() const;
    void kill();

private:
    KernelHandle process_;
    KernelHandle input_;
    KernelHandle output_;
    DWORD pid_ = 0;
    std::string pending_;
};

// The full path of the running test program, and the folder it is in.
std::wstring OwnProgramPath();
std::wstring OwnProgramFolder();

}  // namespace kt17::test

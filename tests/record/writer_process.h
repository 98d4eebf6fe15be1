#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kt17::test {

// A helper program of the test suite (found beside the running test
// program) started with its output on a pipe of ours. Killed, and reaped,
// when it goes. Platform part.
class WriterProcess {
public:
    WriterProcess(const std::string& helper, const std::vector<std::string>& arguments);
    ~WriterProcess();
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    bool started() const;
    // The next line it wrote, or nothing when none came within limit or its
    // output has closed.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Ends it at once, as a crash or power cut would: SIGKILL, TerminateProcess.
    void kill();
    // Its exit code once it has ended (-1 when killed), or nothing after limit.
    std::optional<int> wait(std::chrono::milliseconds limit);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string pending_;
    bool readMore(std::chrono::milliseconds limit);
};

}  // namespace kt17::test

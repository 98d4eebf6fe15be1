#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kt17::test {

// A started program with its standard input and output on pipes. The
// destructor kills and reaps it if it still runs.
class ChildProcess {
public:
    struct Options {
        // Changes to ours: "NAME=value" sets NAME, a bare "NAME" removes it.
        std::vector<std::string> environment;
        std::optional<uid_t> runAs;            // switch to this uid and gid first (root only)
        bool emptyEnvironment = false;         // start from no environment at all, not from ours
        bool errorsToOutput = false;           // standard error joins standard output
    };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of output, without its newline; nothing on time-out or end.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);
    // Writes line and a newline to its standard input; false if it is closed.
    bool writeLine(const std::string& line);
    void closeInput();
    void kill(int signal);
    // Waits for the end; the raw wait status, or nothing on time-out.
    std::optional<int> wait(std::chrono::milliseconds limit);
    bool running();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::optional<int> status_;
};

// Polls until /proc/<pid>/comm reads name (the program has started).
bool WaitForProcessName(pid_t pid, const std::string& name, std::chrono::milliseconds limit);

}  // namespace kt17::test

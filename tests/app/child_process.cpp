/*
 * Starts a program with pipes on its standard input and output, then lets a test exchange lines
 * with it, signal it and wait for its end. The wait method is the one place that reaps the child;
 * it stores the result in status_, on which kill, running and the destructor rely. Output that was
 * read but not yet returned stays in buffered_ between calls.
 */
#include "tests/app/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string_view>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kt17::test {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll takes a negative time-out as no limit at all.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const Options& options) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's pipe ends out of the started program, which would otherwise
    // hold its own input open and never see it end. The dup2 copies below do not carry the flag.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Everything exec needs is prepared before the fork.
    // The options' entries replace ours of the same name; a bare name
    // removes ours.
    std::vector<std::string> environment;
    for (char** entry = environ; !options.emptyEnvironment && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    for (const std::string& change : options.environment) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(environment, [&](const std::string& entry) {
            // Comparing with the = included spares longer names: HOME removes HOME=/root but not
            // HOMEPAGE=x.
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStorage{program};
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStorage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Another thread may hold the heap's lock at the fork, so the child must not allocate before
    // exec.
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        if (options.errorsToOutput) ::dup2(fromChild[1], STDERR_FILENO);
        if (options.runAs) {
            // setuid comes last, since it gives up the right to change the groups. Exit code 126
            // tells a failure here from a failed exec, which gives 127.
            if (::setgroups(0, nullptr) != 0 || ::setgid(*options.runAs) != 0 || ::setuid(*options.runAs) != 0) {
                ::_exit(126);
            }
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill(SIGKILL);
        wait(std::chrono::seconds(5));
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
        char chunk[256];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        // Unfinished text stays in buffered_, on time-out as well: if "one" has come without its
        // newline, a later call can still return the whole line.
        if (got <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::writeLine(const std::string& line) {
    const std::string whole = line + "\n";
    std::size_t sent = 0;
    // A pipe may take only part of the text, hence the loop. With the input closed nothing is
    // sent, and 0 never equals the size, which counts at least the newline.
    while (input_ >= 0 && sent < whole.size()) {
        const ssize_t wrote = ::write(input_, whole.data() + sent, whole.size() - sent);
        if (wrote <= 0) return false;
        sent += static_cast<std::size_t>(wrote);
    }
    return sent == whole.size();
}

void ChildProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void ChildProcess::kill(int signal) {
    // Once the child is reaped its pid may pass to another process, so no signal is sent then.
    if (!status_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!status_) {
        int status = 0;
        // Tried before the clock is looked at, so a limit of 0, as running() passes, still makes
        // one attempt.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = status;
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return status_;
}

bool ChildProcess::running() {
    return !wait(std::chrono::milliseconds(0)).has_value();
}

// Until exec the child still bears its parent's name. Linux keeps only 15 characters of a
// program's name here, so a longer name never matches.
bool WaitForProcessName(pid_t pid, const std::string& name, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    do {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Clock::now() < deadline);
    return false;
}

}  // namespace kt17::test

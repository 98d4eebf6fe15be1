/*
 * Runs a helper program from the test's own folder, with its standard output on a pipe the test
 * can read while the helper lives and after it dies. The constructor forks and starts it,
 * readMore() gathers its output into pending_, kill() only sends the signal, and wait() reaps the
 * child and keeps its exit status. Once that status is set the pid is no longer signalled or
 * waited for, since the system may give it to another process.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <thread>

#include "tests/record/writer_process.h"

namespace kt17::test {
namespace {

std::string OwnFolder() {
    char path[PATH_MAX];
    // readlink() adds no terminating zero, so the length it returns bounds the string.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string self(path, static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/'));
}

}  // namespace

struct WriterProcess::Impl {
    pid_t pid = -1;
    int output = -1;
    std::optional<int> status;
};

WriterProcess::WriterProcess(const std::string& helper, const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
    const std::string program = OwnFolder() + "/" + helper;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers reach into words, which must stay unchanged until execv(). Building them
    // before the fork leaves the child only system calls to make.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    // The dup2() copy on standard output loses the close-on-exec flag, so it alone outlives
    // execv(). A failed execv() shows up as exit code 127 from wait(), not in started().
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return;
    }
    impl_->pid = pid;
    impl_->output = pipeEnds[0];
}

WriterProcess::~WriterProcess() {
    if (impl_->pid > 0 && !impl_->status) {
        kill();
        wait(std::chrono::seconds(10));
    }
    if (impl_->output >= 0) ::close(impl_->output);
}

bool WriterProcess::started() const { return impl_->pid > 0; }

// False covers a timeout, an error and the end of the output alike.
bool WriterProcess::readMore(std::chrono::milliseconds limit) {
    if (impl_->output < 0) return false;
    pollfd ready{impl_->output, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t got = ::read(impl_->output, chunk, sizeof chunk);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

void WriterProcess::kill() {
    if (impl_->pid > 0 && !impl_->status) ::kill(impl_->pid, SIGKILL);
}

std::optional<int> WriterProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!impl_->status && impl_->pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(impl_->pid, &status, WNOHANG);
        if (done == impl_->pid) {
            // A child that exits gives its code; one ended by a signal, as after kill(), gives -1.
            impl_->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // The child is looked at before the clock, so even a zero limit gets one try.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return impl_->status;
}

}  // namespace kt17::test

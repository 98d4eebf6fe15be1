/*
 * Runs a helper program with its standard streams on two pipes, so that a test can read its output
 * line by line, wait for its exit code or kill it. The constructor either fills the handles or
 * leaves them empty, and the other methods check for that. Output is polled, never read blindly,
 * so a silent child cannot block a test beyond its time limit.
 */
#include "tests/win/app/child_process_win.h"

#include <thread>
#include <vector>

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    KernelHandle read;
    KernelHandle write;
};

// A pipe whose end for the child is inheritable and whose end for us is not.
Pipe MakePipe(bool childReads) {
    // TRUE makes both ends inheritable at first; ours is then taken out. If the child inherited
    // our write end of its input, closing it here would never give the child an end of file.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    Pipe pipe{KernelHandle(readEnd), KernelHandle(writeEnd)};
    ::SetHandleInformation(childReads ? pipe.write.get() : pipe.read.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring& program) {
    Pipe input = MakePipe(true);
    Pipe output = MakePipe(false);
    // MakePipe gives both ends or neither, so checking one of each pipe is enough.
    if (!input.read || !output.write) return;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.read.get();
    startup.hStdOutput = output.write.get();
    startup.hStdError = output.write.get();
    // Quoted because the path may hold spaces, and kept in a string of its own because
    // CreateProcessW may write to this buffer.
    std::wstring commandLine = L"\"" + program + L"\"";
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started)) {
        return;
    }
    ::CloseHandle(started.hThread);
    process_ = KernelHandle(started.hProcess);
    pid_ = started.dwProcessId;
    // Only our ends are kept. The child's ends go with the local pipes, since a write end still
    // open here would hide that the child has closed its output.
    input_ = std::move(input.write);
    output_ = std::move(output.read);
}

ChildProcess::~ChildProcess() {
    if (running()) kill();
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Stored text comes first, so one read can serve several calls: "alive\r\nrun" returns
        // "alive" and keeps "run" until its line end arrives.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        DWORD available = 0;
        if (!output_ || !::PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) {
            return std::nullopt;  // its end is closed: it has ended
        }
        if (available > 0) {
            // Asks for no more than the peek reported, so ReadFile returns at once.
            std::vector<char> chunk(available);
            DWORD got = 0;
            if (!::ReadFile(output_.get(), chunk.data(), available, &got, nullptr)) return std::nullopt;
            pending_.append(chunk.data(), got);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

std::optional<DWORD> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (!process_) return std::nullopt;
    if (::WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    // Asked only after the wait succeeded, since a running process would report STILL_ACTIVE (259)
    // as its code.
    if (!::GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
    return code;
}

bool ChildProcess::running() const {
    // A wait of zero only looks at the state and returns at once.
    return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

void ChildProcess::kill() {
    // TerminateProcess returns before the process is gone, hence the wait of up to ten seconds. A
    // later wait() then gives 9.
    if (!process_) return;
    ::TerminateProcess(process_.get(), 9);
    ::WaitForSingleObject(process_.get(), 10000);
}

std::wstring OwnProgramPath() {
    std::wstring path(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // The call returns the length without the terminator, or 0 on failure, which leaves an empty
    // path.
    path.resize(length);
    return path;
}

std::wstring OwnProgramFolder() {
    const std::wstring path = OwnProgramPath();
    // The result has no trailing backslash: C:\t\a.exe gives C:\t, so callers add their own.
    return path.substr(0, path.find_last_of(L'\\'));
}

}  // namespace kt17::test

/*
 * Runs a helper program from the test's own folder and collects what it prints through a pipe. The
 * constructor fills impl_ only once the process exists, so an empty process handle tells the other
 * methods that the start failed. readMore polls the pipe into pending_, from which readLine cuts
 * its lines. wait stores the exit code, and from then on kill and the destructor leave the process
 * alone.
 */
#include <windows.h>

#include <cstdio>
#include <thread>

#include "device/win/kernel_handle.h"
#include "device/win/utf16.h"
#include "tests/record/writer_process.h"

namespace kt17::test {
namespace {

// The null module stands for the running program. The returned length cuts off the unused rest of
// the buffer, and a path without a slash falls back to the current directory.
std::wstring OwnFolder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Keeps a word with spaces in one piece when the helper splits its command line.
std::wstring Quoted(const std::wstring& word) { return L"\"" + word + L"\""; }

}  // namespace

struct WriterProcess::Impl {
    KernelHandle process;
    KernelHandle output;
    std::optional<int> exitCode;
};

WriterProcess::WriterProcess(const std::string& helper, const std::vector<std::string>& arguments)
    : impl_(std::make_unique<Impl>()) {
    const std::wstring program = OwnFolder() + L"\\" + Utf16FromUtf8(helper) + L".exe";
    // By convention the program is the first word, so the helper finds its own arguments from
    // argv[1] on.
    std::wstring commandLine = Quoted(program);
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Utf16FromUtf8(argument));

    // TRUE makes both pipe ends inheritable. The helper needs only the write end, so the read end
    // has this taken back below.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    KernelHandle ours(readEnd);
    KernelHandle theirs(writeEnd);
    ::SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = theirs.get();
    startup.hStdError = theirs.get();
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &started)) {
        std::fprintf(stderr, "CreateProcessW failed: %lu\n", ::GetLastError());
        return;
    }
    ::CloseHandle(started.hThread);
    impl_->process = KernelHandle(started.hProcess);
    // A pipe reports its end only when every write handle is closed, so this process must not keep
    // theirs beyond the start.
    impl_->output = std::move(ours);
}

WriterProcess::~WriterProcess() {
    if (impl_->process && !impl_->exitCode) {
        kill();
        wait(std::chrono::seconds(10));
    }
}

bool WriterProcess::started() const { return static_cast<bool>(impl_->process); }

bool WriterProcess::readMore(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        DWORD available = 0;
        // Peeking returns at once, while ReadFile on an empty pipe would block past the limit.
        if (!impl_->output || !::PeekNamedPipe(impl_->output.get(), nullptr, 0, nullptr, &available, nullptr)) {
            return false;  // its end is closed: it has ended
        }
        if (available > 0) {
            std::string chunk(available, '\0');
            DWORD got = 0;
            if (!::ReadFile(impl_->output.get(), chunk.data(), available, &got, nullptr)) return false;
            pending_.append(chunk.data(), got);
            return true;
        }
        // Checked only after a look at the pipe, so a limit of zero still picks up what is already
        // there.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void WriterProcess::kill() {
    // The exit code 0xDEAD marks a killed process, which wait turns into -1.
    if (impl_->process && !impl_->exitCode) ::TerminateProcess(impl_->process.get(), 0xDEAD);
}

std::optional<int> WriterProcess::wait(std::chrono::milliseconds limit) {
    // A later call gives the stored code again, and a process that never started gives nothing.
    if (impl_->exitCode || !impl_->process) return impl_->exitCode;
    if (::WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(impl_->process.get(), &code);
    impl_->exitCode = code == 0xDEAD ? -1 : static_cast<int>(code);
    return impl_->exitCode;
}

}  // namespace kt17::test

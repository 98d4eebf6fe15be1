// The start-up order with real processes: a second copy of a program file
// shows its box captioned with the program path and never opens a window,
// the first runs on undisturbed, and every copy ends with exit code 0.

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/single_instance_report.h"
#include "device/win/utf16.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::wstring ProbePath() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring path(own);
    // Cuts after the last backslash and keeps it: in C:\bin\test.exe it stands at index 6, so the
    // first 7 characters, C:\bin\, stay. The probe must therefore lie beside the test program.
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"kt17_shell_probe.exe";
}

// Owns one started process and both its handles, hence no copying: a second owner would close them
// again.
struct Probe {
    PROCESS_INFORMATION process{};

    explicit Probe(const std::wstring& path) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // The quotes keep a path with spaces one argument. CreateProcessW may write into the
        // command line, so it gets a mutable buffer.
        std::wstring commandLine = L"\"" + path + L"\"";
        if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            // A failed start is only recorded here; process stays zeroed and the destructor then
            // has nothing to close.
            ADD_FAILURE() << "cannot start the probe: " << GetLastError();
        }
    }
    ~Probe() {
        if (process.hProcess == nullptr) return;
        // A test that fails an ASSERT returns early, so a probe still running is killed here
        // rather than left holding the semaphore for later runs.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Its visible top-level windows of this class, if any.
    std::vector<HWND> windows(const wchar_t* className) const {
        std::vector<HWND> found;
        for (HWND window = FindWindowExW(nullptr, nullptr, className, nullptr); window != nullptr;
             window = FindWindowExW(nullptr, window, className, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process.dwProcessId && IsWindowVisible(window)) found.push_back(window);
        }
        return found;
    }

    // Zero milliseconds makes this a plain check without waiting.
    bool ended(std::chrono::milliseconds within) const {
        return WaitForSingleObject(process.hProcess, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
    }
    // Meaningful only after ended() returned true: a running process reports STILL_ACTIVE (259).
    DWORD exitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
};

template <typename Condition>
bool Within(std::chrono::milliseconds limit, Condition condition) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last look after the deadline, in case the condition came true during the final sleep.
    return condition();
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    DWORD_PTR copied = 0;
    // GetWindowTextW cannot read a control of another process, so the message is sent itself. The
    // timeout keeps a hung probe from blocking the test; the text then stays empty.
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &copied);
    return text;
}

std::wstring WithForwardSlashes(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'\\') c = L'/';
    }
    return path;
}

TEST(ShellRun, ASecondCopyShowsItsBoxNeverAWindowAndEndsWithZero) {
    const std::wstring path = ProbePath();
    Probe first(path);
    HWND window = nullptr;
    // The first copy must show its window before the second starts, or either of them could take
    // the semaphore.
    ASSERT_TRUE(Within(20s, [&] {
        const auto found = first.windows(L"TMForm");
        if (!found.empty()) window = found.front();
        return window != nullptr;
    }));
    EXPECT_EQ(TextOf(window), L"Прошивка " + WithForwardSlashes(path));

    Probe second(path);
    HWND box = nullptr;
    bool secondOpenedAWindow = false;
    ASSERT_TRUE(Within(20s, [&] {
        // Latched on each poll, so a window that shows and goes again before the box appears still
        // counts.
        secondOpenedAWindow = secondOpenedAWindow || !second.windows(L"TMForm").empty();
        const auto boxes = second.windows(L"#32770");
        if (!boxes.empty()) box = boxes.front();
        return box != nullptr;
    }));
    EXPECT_EQ(TextOf(box), WithForwardSlashes(path));  // the caption: the program path, '/' for '\'
    EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), Utf16FromUtf8(kSecondInstanceText));
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    // Posted, not sent: the box handles it in its own loop as a click on OK.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ASSERT_TRUE(second.ended(10s));
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_FALSE(secondOpenedAWindow);

    EXPECT_FALSE(first.ended(0ms));  // undisturbed
    PostMessageW(window, WM_CLOSE, 0, 0);
    // Waits for the exit, not just the closing window, since the process holds the semaphore until
    // it ends at the latest.
    ASSERT_TRUE(first.ended(10s));
    EXPECT_EQ(first.exitCode(), 0u);

    // The lock went with the first copy: the next start opens its window.
    Probe next(path);
    ASSERT_TRUE(Within(20s, [&] { return !next.windows(L"TMForm").empty(); }));
    PostMessageW(next.windows(L"TMForm").front(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(next.ended(10s));
    EXPECT_EQ(next.exitCode(), 0u);
}

}  // namespace
}  // namespace kt17::test

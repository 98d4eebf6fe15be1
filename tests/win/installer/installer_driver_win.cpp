// Goes through the installer's pages as a user does, while the installed
// program runs, and says what it met:
//   kt17_installer_driver <setup.exe> <installed kt17-updater.exe> <test|real>
// The window's title says "тестовая сборка" exactly for a test build; after
// "Установить" the installer asks to close the running program (Retry and
// Cancel, nothing else); the driver closes the program's window as the user
// would and presses Retry; the finish page offers «Запустить kt17-updater»,
// ticked, and "Готово" starts the program from its new file. The installer
// ends with 0. Exit 0 when all of that held, else 1 with the reason.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/win/kernel_handle.h"
#include "device/win/utf16.h"
#include "tests/win/installer/instance_semaphore_win.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepLimit = std::chrono::seconds(60);
constexpr int kNextButton = 1;  // the pages' "Далее"/"Установить"/"Готово"

struct Failure {
    std::string why;
};

[[noreturn]] void Fail(const std::string& why) { throw Failure{why}; }

void Say(const std::string& what) {
    std::printf("%s\n", what.c_str());
    std::fflush(stdout);
}

std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length)) return L"?";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                          1000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

BOOL CALLBACK Collect(HWND window, LPARAM into) {
    reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopWindowsOf(DWORD pid) {
    std::vector<HWND> all;
    ::EnumWindows(&Collect, reinterpret_cast<LPARAM>(&all));
    std::vector<HWND> its;
    for (HWND window : all) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == pid && ::IsWindowVisible(window)) its.push_back(window);
    }
    return its;
}

std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> all;
    ::EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&all));
    return all;
}

// The visible, enabled control with this id anywhere inside window.
HWND Control(HWND window, int id) {
    for (HWND child : Descendants(window)) {
        if (::GetDlgCtrlID(child) == id && ::IsWindowVisible(child) && ::IsWindowEnabled(child)) return child;
    }
    return nullptr;
}

HWND VisibleChildWithText(HWND window, const std::wstring& part) {
    for (HWND child : Descendants(window)) {
        if (::IsWindowVisible(child) && TextOf(child).find(part) != std::wstring::npos) return child;
    }
    return nullptr;
}

template <typename Found>
Found Await(const std::string& what, std::function<Found()> look) {
    const auto deadline = Clock::now() + kStepLimit;
    for (;;) {
        if (Found found = look()) return found;
        if (Clock::now() >= deadline) Fail("no " + what + " within a minute");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void Click(HWND button) { ::PostMessageW(button, BM_CLICK, 0, 0); }

bool ProgramHeld(const std::wstring& programPath) { return kt17::test::InstanceSemaphoreHeld(programPath); }

// The tool's main window, wherever it runs from.
HWND ProgramWindow() { return ::FindWindowW(L"TMForm", nullptr); }

// The whole walk; the installer's process is the caller's, to end if the
// walk fails half-way.
void Walk(const std::wstring& setup, const std::wstring& program, bool testBuild, kt17::KernelHandle& process) {
    if (!ProgramHeld(program)) Fail("the installed program does not run to begin with");

    std::wstring commandLine = L"\"" + setup + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(setup.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started)) {
        Fail("cannot start the installer");
    }
    process = kt17::KernelHandle(started.hProcess);
    const kt17::KernelHandle thread(started.hThread);
    const DWORD pid = started.dwProcessId;

    // The directory page: the main window with its "Установить".
    const HWND main = Await<HWND>("installer window", [&]() -> HWND {
        for (HWND window : TopWindowsOf(pid)) {
            if (Control(window, kNextButton) != nullptr && ::GetWindow(window, GW_OWNER) == nullptr) return window;
        }
        return nullptr;
    });
    const std::wstring title = TextOf(main);
    Say("installer window: " + kt17::Utf8FromUtf16(title));
    const bool saysTest = title.find(L"тестовая сборка") != std::wstring::npos;
    if (saysTest != testBuild) Fail(testBuild ? "a test build's installer does not say so" : "a real build's installer says it is a test build");
    Click(Control(main, kNextButton));

    // The question about the running program.
    const HWND box = Await<HWND>("question about the running program", [&]() -> HWND {
        for (HWND window : TopWindowsOf(pid)) {
            if (window != main && Control(window, IDRETRY) != nullptr) return window;
        }
        return nullptr;
    });
    const HWND question = VisibleChildWithText(box, L"запущена");
    if (question == nullptr) Fail("the installer's box does not say that the program runs");
    Say("asked: " + kt17::Utf8FromUtf16(TextOf(question)));
    if (Control(box, IDCANCEL) == nullptr || Control(box, IDOK) != nullptr || Control(box, IDIGNORE) != nullptr) {
        Fail("the box's buttons are not Retry and Cancel");
    }
    if (!ProgramHeld(program)) Fail("the program ended before it was closed");

    // The user closes the program and tries again.
    ::PostMessageW(Await<HWND>("program window", ProgramWindow), WM_CLOSE, 0, 0);
    Await<bool>("end of the program", [&] { return !ProgramHeld(program); });
    Click(Control(box, IDRETRY));

    // The finish page, with the offer to start the program.
    const HWND run = Await<HWND>("offer to start the program", [&] { return VisibleChildWithText(main, L"Запустить"); });
    Say("offered: " + kt17::Utf8FromUtf16(TextOf(run)));
    if (ClassOf(run) != L"Button" ||
        ::SendMessageW(run, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        Fail("the offer to start the program is not a ticked box");
    }
    Click(Await<HWND>("finish button", [&] { return Control(main, kNextButton); }));
    if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) Fail("the installer did not end");
    DWORD code = 1;
    ::GetExitCodeProcess(process.get(), &code);
    if (code != 0) Fail("the installer ended with " + std::to_string(code));
    Await<bool>("program started by the finish page", [&] { return ProgramHeld(program); });
    Say("the finish page started the program");

    // It is left as it was found: running no more.
    ::PostMessageW(Await<HWND>("program window", ProgramWindow), WM_CLOSE, 0, 0);
    Await<bool>("end of the started program", [&] { return !ProgramHeld(program); });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        Say("usage: kt17_installer_driver <setup.exe> <kt17-updater.exe> <test|real>");
        return 1;
    }
    kt17::KernelHandle installer;
    try {
        Walk(argv[1], argv[2], std::wstring(argv[3]) == L"test", installer);
        return 0;
    } catch (const Failure& failure) {
        Say("FAIL: " + failure.why);
        if (installer) ::TerminateProcess(installer.get(), 1);
        return 1;
    }
}

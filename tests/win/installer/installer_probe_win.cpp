// What the installer checks see of the wine session, from inside it:
//   held PATH SECONDS      waits until a copy of the program file PATH holds its
//                          single-instance semaphore (the name the program
//                          itself takes): exit 0, or 1 when it did not in time
//   free PATH SECONDS      waits until no copy holds it: exit 0, else 1
//   gone IMAGE SECONDS     waits until no process runs whose image name is
//                          IMAGE (case ignored): exit 0, else 1
// Anything else: exit 2.
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <string>
#include <thread>

#include "device/win/kernel_handle.h"
#include "tests/win/installer/instance_semaphore_win.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Runs(std::wstring image) {
    const kt17::KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return true;  // cannot tell: not gone
    ::CharLowerW(image.data());
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        std::wstring name = entry.szExeFile;
        ::CharLowerW(name.data());
        if (name == image) return true;
    }
    return false;
}

template <typename Condition>
int WaitFor(Condition condition, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (condition()) return 0;
        if (Clock::now() >= deadline) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const std::wstring command = argv[1];
    const std::wstring subject = argv[2];
    const int seconds = std::stoi(argv[3]);
    using kt17::test::InstanceSemaphoreHeld;
    if (command == L"held") return WaitFor([&] { return InstanceSemaphoreHeld(subject); }, seconds);
    if (command == L"free") return WaitFor([&] { return !InstanceSemaphoreHeld(subject); }, seconds);
    if (command == L"gone") return WaitFor([&] { return !Runs(subject); }, seconds);
    return 2;
}

// Takes the single-instance lock as the program does and says what it got:
// "first", or "second" followed by the instance name (the caption its box
// would carry). Then it stays, holding whatever it holds, until its standard
// input closes: for a second copy that stands for its box being open.
// Exit code 0 either way.
#include <string>

#include "app/single_instance.h"
#include "device/win/kernel_handle.h"

namespace {

void Say(const std::string& text) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
                nullptr);
}

void WaitForInputToClose() {
    char sink[64];
    DWORD got = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), sink, sizeof sink, &got, nullptr) && got > 0) {
    }
}

}  // namespace

int main() {
    const std::string name = kt17::CurrentInstanceName();
    const auto lock = kt17::AcquireInstanceLock(name);
    Say(lock ? "first\n" : "second\n" + name + "\n");
    WaitForInputToClose();
    return 0;
}

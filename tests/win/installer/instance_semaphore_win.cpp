/*
 * Tells whether a copy of the program holds its lock by opening, never creating, the semaphore
 * named after its path with forward slashes; the handle closes at once.
 */
#include "tests/win/installer/instance_semaphore_win.h"

#include "app/single_instance.h"
#include "device/win/kernel_handle.h"
#include "device/win/utf16.h"

namespace kt17::test {

bool InstanceSemaphoreHeld(const std::wstring& programPath) {
    std::wstring path = programPath;
    for (wchar_t& unit : path) {
        if (unit == L'\\') unit = L'/';
    }
    const std::wstring name = Utf16FromUtf8(InstanceNameOf(Utf8FromUtf16(path)));
    return static_cast<bool>(KernelHandle(::OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str())));
}

}  // namespace kt17::test

#pragma once

#include <string>

namespace kt17::test {

// Whether a copy of the program file programPath (a Windows path) holds its
// single-instance semaphore now, by the name the program itself takes: its
// full path with backslashes turned to slashes, cut as the program cuts it.
bool InstanceSemaphoreHeld(const std::wstring& programPath);

}  // namespace kt17::test

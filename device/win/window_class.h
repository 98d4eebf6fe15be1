#pragma once

#include <windows.h>

namespace kt17 {

// Registers one of the program's window classes; a class already
// registered counts as done. True when the class is there.
bool RegisterWindowClass(const WNDCLASSEXW& description);

}  // namespace kt17

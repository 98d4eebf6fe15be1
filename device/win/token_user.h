#pragma once

#include "device/win/kernel_handle.h"  // windows.h

#include <cstddef>
#include <vector>

namespace kt17 {

// The user a process runs as, as its token says (a TOKEN_USER and the SID it
// points into); empty when it cannot be read.
std::vector<std::byte> TokenUserOf(HANDLE process);

// The SID inside what TokenUserOf gave; tokenUser must not be empty.
PSID SidOf(std::vector<std::byte>& tokenUser);

}  // namespace kt17

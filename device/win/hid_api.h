#pragma once

// hid.dll's functions, declared by headers that do not say they are C.
#include "device/win/kernel_handle.h"  // windows.h first

extern "C" {
#include <hidsdi.h>
}

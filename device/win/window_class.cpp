/*
 * Registration can be repeated, since an existing class counts as success.
 */
#include "device/win/window_class.h"

namespace kt17 {

bool RegisterWindowClass(const WNDCLASSEXW& description) {
    return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace kt17

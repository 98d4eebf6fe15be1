#pragma once

#include <windows.h>

#include <memory>

namespace kt17 {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// A kernel object handle closed when it goes (event, timer, thread).
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace kt17

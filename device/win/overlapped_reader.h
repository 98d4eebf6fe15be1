#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "device/win/kernel_handle.h"

namespace kt17 {

// Reads one message (for a HID device: one input report) at a time from a
// handle opened with FILE_FLAG_OVERLAPPED, waiting at most a given time. A
// read that times out is cancelled and waited for before read() returns, so
// no transfer is ever left running into a buffer that may go away; a report
// that completes while it is being cancelled is delivered, not lost.
class OverlappedReader {
public:
    // messageSize: the largest message the handle delivers (a HID device's
    // InputReportByteLength); the system refuses reads into less.
    OverlappedReader(KernelHandle handle, std::size_t messageSize);

    // Copies one message into out, cut to out.size(). Returns the bytes
    // copied, 0 when nothing came within timeoutMs (negative: no limit), -1
    // when the handle failed (for a device: it went).
    int read(std::span<std::uint8_t> out, int timeoutMs);

    // The Win32 error of the last failed read; 0 after a successful one.
    DWORD lastError() const { return lastError_; }

private:
    int fail(DWORD error);

    KernelHandle handle_;
    KernelHandle completed_;  // manual-reset event the system sets at completion
    std::vector<std::uint8_t> buffer_;
    DWORD lastError_ = 0;
};

}  // namespace kt17

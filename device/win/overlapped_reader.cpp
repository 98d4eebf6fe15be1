/*
 * Turns an overlapped ReadFile into a blocking read with a time limit. Each read resets the event,
 * starts a transfer into buffer_, waits if it is pending and collects the result before copying.
 * Successive reads share the event and buffer, so two must not overlap.
 */
#include "device/win/overlapped_reader.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace kt17 {

// The clamp keeps the buffer non-empty and its size within both DWORD and read()'s int result.
OverlappedReader::OverlappedReader(KernelHandle handle, std::size_t messageSize)
    : handle_(std::move(handle)),
      completed_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      buffer_(std::clamp<std::size_t>(messageSize, 1, INT_MAX)) {}

int OverlappedReader::fail(DWORD error) {
    lastError_ = error == 0 ? ERROR_GEN_FAILURE : error;
    return -1;
}

int OverlappedReader::read(std::span<std::uint8_t> out, int timeoutMs) {
    if (!handle_ || !completed_) return fail(ERROR_INVALID_HANDLE);
    OVERLAPPED transfer{};
    transfer.hEvent = completed_.get();
    ::ResetEvent(completed_.get());

    bool cancelled = false;
    if (!::ReadFile(handle_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr, &transfer)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_IO_PENDING) return fail(error);
        // A timeoutMs of 0 checks once without waiting, then cancels.
        const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
        if (::WaitForSingleObject(completed_.get(), limit) != WAIT_OBJECT_0) {
            // Time-out (or a failed wait): the transfer must be over before
            // the OVERLAPPED on this stack frame goes.
            ::CancelIoEx(handle_.get(), &transfer);
            cancelled = true;
        }
    }
    DWORD received = 0;
    if (!::GetOverlappedResult(handle_.get(), &transfer, &received, TRUE)) {
        const DWORD error = ::GetLastError();
        // An abort counts as a time-out only after this read's own cancel; otherwise it is a
        // failure.
        if (cancelled && error == ERROR_OPERATION_ABORTED) {
            lastError_ = 0;
            return 0;
        }
        return fail(error);
    }
    lastError_ = 0;
    // With 64 bytes received and room for 16, 16 are copied and the other 48 are dropped.
    const std::size_t count = std::min<std::size_t>({received, buffer_.size(), out.size()});
    std::copy_n(buffer_.begin(), count, out.begin());
    return static_cast<int>(count);
}

}  // namespace kt17

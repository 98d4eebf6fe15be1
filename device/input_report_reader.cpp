/*
 * Runs a blocking read loop on a worker thread and passes what it reads, one report at a time, to
 * a handler on the UI thread. The loop raises waitingForUi, posts a deliver task and sleeps on
 * handedBack; deliver runs the handler and lowers the flag, which wakes the loop. The thread and
 * every queued task hold Shared by shared_ptr, so a task that runs after the reader is destroyed
 * still finds stopRequested set and returns.
 */
#include "device/input_report_reader.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace kt17 {

struct InputReportReader::Shared {
    std::mutex mutex;
    std::condition_variable handedBack;
    bool stopRequested = false;
    bool waitingForUi = false;
    bool finished = false;
    OnReport onReport;  // touched on the UI thread only
};

namespace {

// Large enough for any full-speed HID input report.
constexpr std::size_t kReportBufferSize = 1024;

}  // namespace

InputReportReader::InputReportReader(std::unique_ptr<HidDevice> handle, PostToUi postToUi, OnReport onReport)
    : shared_(std::make_shared<Shared>()) {
    shared_->onReport = std::move(onReport);
    thread_ = std::thread(&InputReportReader::run, shared_, std::move(handle), std::move(postToUi));
}

InputReportReader::~InputReportReader() {
    requestStop();
    if (thread_.joinable()) thread_.join();
}

void InputReportReader::requestStop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopRequested = true;
    }
    // The flag was set under the mutex, so a loop about to sleep either sees it or is already
    // waiting and gets this wake-up.
    shared_->handedBack.notify_all();
    shared_->onReport = nullptr;
}

bool InputReportReader::finished() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->finished;
}

void InputReportReader::run(std::shared_ptr<Shared> shared, std::unique_ptr<HidDevice> handle,
                            PostToUi postToUi) {
    // Nothing may leave a thread's function: a failure here ends the reader
    // as a read error does.
    try {
        readUntilStopped(shared, *handle, postToUi);
    } catch (...) {
    }
    // The handle is closed here, on the thread that used it.
    handle.reset();
    // Set only after the handle is closed, so finished() returning true also means the device
    // handle is released.
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
}

void InputReportReader::readUntilStopped(const std::shared_ptr<Shared>& shared, HidDevice& handle,
                                         const PostToUi& postToUi) {
    std::vector<std::uint8_t> buffer(kReportBufferSize);
    for (;;) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stopRequested) break;
        }
        // A stop does not interrupt this read; the loop sees it once the read returns, so a join
        // may last about one time-out, 100 ms.
        const int length = handle.readInput(buffer, kReadTimeoutMs);
        if (length < 0) break;
        if (length == 0) continue;
        const auto count = std::min(static_cast<std::size_t>(length), buffer.size());
        Report report(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stopRequested) break;
            // Raised before posting: a task that ran first would find it false and drop the
            // report, leaving the loop waiting for a hand-back that never comes.
            shared->waitingForUi = true;
        }
        postToUi([shared, report = std::move(report)] { deliver(shared, report); });
        std::unique_lock lock(shared->mutex);
        shared->handedBack.wait(lock, [&] { return shared->stopRequested || !shared->waitingForUi; });
        if (shared->stopRequested) break;
    }
}

void InputReportReader::deliver(const std::shared_ptr<Shared>& shared, const Report& report) {
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopRequested || !shared->waitingForUi) return;
    }
    // Handing back in a destructor wakes the reader even when the handler throws.
    struct HandBack {
        Shared& state;
        ~HandBack() {
            {
                std::lock_guard lock(state.mutex);
                state.waitingForUi = false;
            }
            state.handedBack.notify_all();
        }
    } handBack{*shared};
    // A copy, so a stop requested from inside the handler cannot destroy the
    // function while it runs.
    const OnReport onReport = shared->onReport;
    if (onReport) onReport(report);
}

}  // namespace kt17

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "device/hid_transport.h"

namespace kt17 {

// Reads one device's input reports on a thread of its own, through a handle
// of its own (a handle's error state is not safe to share between threads).
// Each report is handed to the UI thread, and the reader waits until it has
// been handled there before it reads on. It ends at the first read error (the
// device went) or when asked to stop; stopping also releases a reader that is
// waiting for the UI thread, so shutting down can never wait on the UI thread
// itself. Only report bytes cross between the threads.
class InputReportReader {
public:
    using Report = std::vector<std::uint8_t>;
    // Runs task later on the UI thread. Called from the reader thread, never
    // after the reader has been joined.
    using PostToUi = std::function<void(std::function<void()> task)>;
    // Runs on the UI thread for each report, one at a time.
    using OnReport = std::function<void(const Report& report)>;

    static constexpr int kReadTimeoutMs = 100;

    InputReportReader(std::unique_ptr<HidDevice> handle, PostToUi postToUi, OnReport onReport);
    ~InputReportReader();  // stops and joins
    InputReportReader(const InputReportReader&) = delete;
    InputReportReader& operator=(const InputReportReader&) = delete;

    // Asks the thread to end; a report already handed over and not yet
    // handled is then dropped. Call on the UI thread.
    void requestStop();
    // The thread has left its loop (read error or stop); joining is immediate.
    bool finished() const;

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared, std::unique_ptr<HidDevice> handle, PostToUi postToUi);
    static void readUntilStopped(const std::shared_ptr<Shared>& shared, HidDevice& handle,
                                 const PostToUi& postToUi);
    static void deliver(const std::shared_ptr<Shared>& shared, const Report& report);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace kt17

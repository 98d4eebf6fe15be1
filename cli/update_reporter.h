#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/instrument_session.h"
#include "cli/progress_board.h"

namespace kt17::cli {

// Tells what the updates do, for any number of instruments at once, from
// their sessions' threads. On a terminal: one progress line per instrument
// (blocks, percent, time gone, time left), redrawn in place, with the
// sessions' messages above them. Otherwise (a pipe, a file, or --json): one
// JSON object per line for every event.
class UpdateReporter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    UpdateReporter(Console& console, bool json, Clock clock, std::chrono::milliseconds redrawInterval);

    // One row per instrument, all before the sessions start.
    std::size_t addRow(const std::string& path);

    // An instrument left alone, for the reason given (its row, if it has one).
    void refused(std::optional<std::size_t> row, const std::string& path, const char* reason, ExitCode code,
                 const std::string& message);
    void started(std::size_t row, const InstrumentStatus& before);
    void logLine(std::size_t row, const std::string& line);
    void progress(std::size_t row, int blocks);
    void ended(std::size_t row, const UpdateResult& result, const std::optional<InstrumentStatus>& after);
    // After every session: how many instruments were updated of how many.
    void summary(int instruments, int succeeded, ExitCode code);

private:
    struct Row {
        std::string path;
        std::string serial;
        std::chrono::steady_clock::time_point start{};
        int lastPercent = -1;
    };
    std::string progressText(const Row& row, int blocks, std::chrono::steady_clock::time_point now) const;
    void emit(const std::string& jsonLine);

    std::mutex mutex_;
    Console& console_;
    bool json_;
    Clock clock_;
    std::chrono::milliseconds redrawInterval_;
    std::vector<Row> rows_;
    ProgressBoard board_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace kt17::cli

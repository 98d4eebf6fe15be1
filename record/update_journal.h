#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "device/update_observer.h"
#include "record/history_file.h"
#include "record/update_record.h"

namespace kt17 {

// The service record's writer for one front end: turns the update's start
// and end into records and appends each at once (two appends per update, so
// the start is on the disk before the erase). A record that cannot be
// written is reported to onWriteFailed, if set, and otherwise changes
// nothing: the update goes on as if the record were not there.
class UpdateJournal final : public UpdateObserver {
public:
    struct Clock {
        std::function<UtcTime()> utcNow;
        std::function<std::chrono::steady_clock::time_point()> steadyNow;
    };

    // program: kProgramWindow or kProgramCli. image is hashed at the first
    // start and must outlive the journal.
    UpdateJournal(HistoryFile file, std::string program, std::string toolVersion,
                  std::span<const std::uint8_t> image);

    void started(const InstrumentReadings& before) noexcept override;
    void ended(const UpdateEnd& end) noexcept override;

    // kt17ctl warns on stderr from here; the window sets nothing.
    std::function<void(const HistoryStatus&)> onWriteFailed;

    // The latest append's outcome.
    const HistoryStatus& lastWrite() const { return lastWrite_; }
    const HistoryFile& file() const { return file_; }
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    UpdateRecord common(UpdateRecord::Kind kind);
    void write(const UpdateRecord& record);

    HistoryFile file_;
    std::string program_;
    std::string toolVersion_;
    std::span<const std::uint8_t> image_;
    std::string imageSha256_;  // worked out once
    Clock clock_;
    HistoryStatus lastWrite_;

    // The attempt under way.
    std::string attempt_;
    std::string serial_;
    std::chrono::steady_clock::time_point startedAt_{};
};

// A fresh attempt id: 32 lower-case hexadecimal digits, random.
std::string NewAttemptId();

}  // namespace kt17

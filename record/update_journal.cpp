/*
 * Turns the start and the end of an update into two records with the same attempt id and appends
 * each to the history file as a line of JSON. started() sets the id, the serial and the start
 * time; common() copies the first two into a record, and ended() measures from the third, then
 * clears the id and serial for the next attempt. Both hand their record to write(), which keeps
 * the result in lastWrite_. An exception on the way does not leave either of them but becomes a
 * failed last write.
 */
#include "record/update_journal.h"

#include <random>
#include <utility>

#include "record/record_json.h"
#include "record/sha256.h"

namespace kt17 {
namespace {

// UtcTime counts whole milliseconds and the system clock may be finer, so the cast has to be
// explicit; it drops the rest.
UtcTime SystemUtcNow() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

}  // namespace

std::string NewAttemptId() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    try {
        std::random_device source;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t word = source();
            // Highest four bits first, leading zeros kept: 0x0000001F gives 0000001f, so four
            // words make 32 digits.
            for (int shift = 28; shift >= 0; shift -= 4) id += kDigits[(word >> shift) & 0xF];
        }
        return id;
    } catch (...) {
        // No random source: the clocks still tell attempts apart, which are
        // seconds apart at the least.
    }
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 mixer(ticks ^
                          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    // The source may have failed after some words; their digits would make the id longer than 32.
    id.clear();
    for (int i = 0; i < 2; ++i) {
        const std::uint64_t word = mixer();
        for (int shift = 60; shift >= 0; shift -= 4) id += kDigits[(word >> shift) & 0xF];
    }
    return id;
}

UpdateJournal::UpdateJournal(HistoryFile file, std::string program, std::string toolVersion,
                             std::span<const std::uint8_t> image)
    : file_(std::move(file)),
      program_(std::move(program)),
      toolVersion_(std::move(toolVersion)),
      image_(image),
      clock_{SystemUtcNow, [] { return std::chrono::steady_clock::now(); }} {}

UpdateRecord UpdateJournal::common(UpdateRecord::Kind kind) {
    // A digest has 64 digits, so empty can only mean not hashed yet.
    if (imageSha256_.empty()) imageSha256_ = Sha256Hex(image_);
    UpdateRecord record;
    record.kind = kind;
    record.attempt = attempt_;
    record.time = clock_.utcNow();
    record.program = program_;
    record.toolVersion = toolVersion_;
    record.imageSha256 = imageSha256_;
    record.serial = serial_;
    return record;
}

void UpdateJournal::started(const InstrumentReadings& before) noexcept {
    try {
        // Set before common() runs, which copies attempt_ and serial_ as they stand.
        attempt_ = NewAttemptId();
        serial_ = before.serial;
        startedAt_ = clock_.steadyNow();
        UpdateRecord record = common(UpdateRecord::Kind::Start);
        record.firmwareState = before.firmwareState;
        record.firmwareVersion = before.firmwareVersion;
        write(record);
    } catch (...) {
        lastWrite_ = {HistoryError::WriteFailed, 0};
    }
}

void UpdateJournal::ended(const UpdateEnd& end) noexcept {
    try {
        // An end with no start of its own still gets an attempt of its own.
        if (attempt_.empty()) {
            // With no start to measure from, the duration covers only the making of this record.
            attempt_ = NewAttemptId();
            startedAt_ = clock_.steadyNow();
        }
        UpdateRecord record = common(UpdateRecord::Kind::End);
        record.outcome = end.outcome;
        record.reason = end.reason;
        record.blocksWritten = end.blocksWritten;
        record.failedAddress = end.failedAddress;
        record.durationMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock_.steadyNow() - startedAt_).count();
        // The record has its own copies by now. Clearing before the write keeps a failed append
        // from lending this id to a later end.
        attempt_.clear();
        serial_.clear();
        write(record);
    } catch (...) {
        lastWrite_ = {HistoryError::WriteFailed, 0};
    }
}

void UpdateJournal::write(const UpdateRecord& record) {
    lastWrite_ = file_.append(EncodeRecord(record));
    if (lastWrite_.ok() || !onWriteFailed) return;
    try {
        onWriteFailed(lastWrite_);
    } catch (...) {
        // A warning that cannot be given must not reach the update.
    }
}

}  // namespace kt17

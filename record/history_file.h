#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace kt17 {

// Why the record could not be written or read.
enum class HistoryError {
    None,
    NoPlace,      // the directory could not be made or opened
    NotPrivate,   // directory or file not the user's own, open to others, or a link
    Busy,         // another process held the record's lock too long
    WriteFailed,  // the line did not reach the disk (disk full, no permission, ...)
    ReadFailed,
};

struct HistoryStatus {
    HistoryError error = HistoryError::None;
    int systemError = 0;  // errno, or GetLastError() on Windows; 0 when none applies

    bool ok() const { return error == HistoryError::None; }
    // In Russian, for a warning such as kt17ctl's.
    std::string text() const;
};

inline constexpr const char* kHistoryFileName = "history.jsonl";
inline constexpr std::chrono::milliseconds kHistoryLockWait{1000};

// The service record: a file of JSON lines in a directory of the user's own
// that nobody else can write to (mode 0700, the file 0600, neither reached
// through a link). Each append is one line, written whole under the file's
// lock and flushed to the disk before append returns, so writers in several
// processes never interleave and a crash loses nothing already appended. A
// line torn by a crash is ended before the next one goes on. Platform part.
class HistoryFile {
public:
    // The record kept in directory (a UTF-8 path), made when missing.
    explicit HistoryFile(std::string directory) : directory_(std::move(directory)) {}

    // The user's record: $XDG_STATE_HOME/kt17-updater (by default
    // ~/.local/state/kt17-updater) on Linux, %LOCALAPPDATA%\kt17-updater on
    // Windows. With no such place the directory is empty and every append
    // says NoPlace.
    static HistoryFile userRecord();

    const std::string& directory() const { return directory_; }
    std::string path() const;

    // Appends line (which must hold no line end) and a line end. Waits at
    // most lockWait for another writer; never throws.
    HistoryStatus append(std::string_view line, std::chrono::milliseconds lockWait = kHistoryLockWait) const noexcept;

    // The whole file into bytes, read under the lock so that no append is
    // seen half done. A record not yet made reads as empty.
    HistoryStatus read(std::string& bytes, std::chrono::milliseconds lockWait = kHistoryLockWait) const noexcept;

private:
    std::string directory_;
};

}  // namespace kt17

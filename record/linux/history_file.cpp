#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "record/history_file.h"
#include "device/linux/private_directory.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

constexpr auto kLockRetryStep = 2ms;

HistoryStatus Failed(HistoryError error, int systemError = errno) { return {error, systemError}; }

HistoryStatus PlaceFailure() {
    return Failed(errno == EPERM ? HistoryError::NotPrivate : HistoryError::NoPlace);
}

// The file, when it is a regular file of ours; at most the user may read
// and write it.
bool MakeOurPrivateFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return (info.st_mode & 077U) == 0 || ::fchmod(fd, 0600) == 0;
}

// What may be read from a directory of the user's may still be open to
// others' eyes: the record holds serial numbers, so it is the user's alone.
bool KeepToTheUser(int dir) {
    struct stat info {};
    if (::fstat(dir, &info) != 0) return false;
    return (info.st_mode & 077U) == 0 || ::fchmod(dir, 0700) == 0;
}

// Opens the record for appending, making it when missing; created tells
// whether this call made it. O_NONBLOCK keeps a FIFO in its place from
// holding the open up; the type check then refuses it.
UniqueFd OpenForAppend(int dir, bool& created) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        UniqueFd fd(::openat(dir, kHistoryFileName, kFlags));
        if (fd.valid() || errno != ENOENT) {
            created = false;
            return fd;
        }
        UniqueFd made(::openat(dir, kHistoryFileName, kFlags | O_CREAT | O_EXCL, 0600));
        if (made.valid() || errno != EEXIST) {
            created = made.valid();
            return made;
        }
        // Another writer made it just now: open that one.
    }
    errno = EEXIST;
    return UniqueFd(-1);
}

// Whether the file ends inside a line: a writer was stopped halfway.
bool EndsInsideALine(int fd, off_t size) {
    if (size == 0) return false;
    char last = 0;
    return ::pread(fd, &last, 1, size - 1) != 1 || last != '\n';
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

HistoryStatus AppendLocked(int fd, std::string_view line) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Failed(HistoryError::WriteFailed);
    std::string bytes;
    bytes.reserve(line.size() + 2);
    if (EndsInsideALine(fd, info.st_size)) bytes += '\n';
    bytes.append(line);
    bytes += '\n';
    if (!WriteAll(fd, bytes)) {
        const int error = errno;
        // Whatever part went on is cut off again, so the file ends with a
        // whole line as before.
        const bool cutBack = ::ftruncate(fd, info.st_size) == 0;
        static_cast<void>(cutBack);  // nothing more can be done if it fails too
        return Failed(HistoryError::WriteFailed, error);
    }
    if (::fsync(fd) != 0) return Failed(HistoryError::WriteFailed);
    return {};
}

}  // namespace

std::string HistoryFile::path() const { return directory_ + "/" + kHistoryFileName; }

HistoryStatus HistoryFile::append(std::string_view line, std::chrono::milliseconds lockWait) const noexcept {
    try {
        if (line.find('\n') != std::string_view::npos) return Failed(HistoryError::WriteFailed, EINVAL);
        MakeDirectories(directory_);
        const UniqueFd dir = OpenPrivateDirectory(directory_, ::geteuid());
        if (!dir.valid()) return PlaceFailure();
        if (!KeepToTheUser(dir.get())) return Failed(HistoryError::NotPrivate);
        bool created = false;
        const UniqueFd fd = OpenForAppend(dir.get(), created);
        if (!fd.valid()) {
            return Failed(errno == ELOOP ? HistoryError::NotPrivate : HistoryError::WriteFailed);
        }
        if (!MakeOurPrivateFile(fd.get())) return Failed(HistoryError::NotPrivate, 0);
        if (!FlockWithin(fd.get(), LOCK_EX, lockWait, kLockRetryStep)) {
            return Failed(errno == EWOULDBLOCK ? HistoryError::Busy : HistoryError::WriteFailed);
        }
        const HistoryStatus status = AppendLocked(fd.get(), line);
        // A new file's name must survive a power loss as well as its line.
        if (status.ok() && created && ::fsync(dir.get()) != 0) return Failed(HistoryError::WriteFailed);
        return status;  // closing the file gives the lock back
    } catch (...) {
        return Failed(HistoryError::WriteFailed, ENOMEM);
    }
}

HistoryStatus HistoryFile::read(std::string& bytes, std::chrono::milliseconds lockWait) const noexcept {
    bytes.clear();
    try {
        const UniqueFd dir = OpenPrivateDirectory(directory_, ::geteuid());
        if (!dir.valid()) {
            if (errno == ENOENT) return {};
            return PlaceFailure();
        }
        const UniqueFd fd(
            ::openat(dir.get(), kHistoryFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd.valid()) {
            if (errno == ENOENT) return {};
            return Failed(errno == ELOOP ? HistoryError::NotPrivate : HistoryError::ReadFailed);
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return Failed(HistoryError::ReadFailed);
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return Failed(HistoryError::NotPrivate, 0);
        if (!FlockWithin(fd.get(), LOCK_SH, lockWait, kLockRetryStep)) {
            return Failed(errno == EWOULDBLOCK ? HistoryError::Busy : HistoryError::ReadFailed);
        }
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
            if (got < 0) {
                if (errno == EINTR) continue;
                return Failed(HistoryError::ReadFailed);
            }
            if (got == 0) return {};
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    } catch (...) {
        bytes.clear();
        return Failed(HistoryError::ReadFailed, ENOMEM);
    }
}

}  // namespace kt17

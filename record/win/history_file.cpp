/*
 * Appends lines to the history file and reads it whole, while other processes may be doing the
 * same. append() makes the directory if needed, opens it and the file, checks that both are the
 * user's, and writes at the end under an exclusive lock. read() goes the same way but creates
 * nothing and takes a shared lock. The checks work on open handles, and the directory's stays open
 * until the call is over. Failures, exceptions included, come back as a HistoryStatus with a
 * Windows error code, or 0 where no system call failed.
 */
#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/win/kernel_handle.h"
#include "device/win/token_user.h"
#include "device/win/utf16.h"
#include "record/history_file.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

constexpr auto kLockRetryStep = 2ms;
// Writers and readers lock one byte far beyond any real end of the file:
// Windows' locks are mandatory, and one on the data would fail the reads and
// writes of everyone else instead of making them wait.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// The default argument is evaluated at the call, so use it straight after the call that failed;
// where other calls come between, the code is saved first and passed in.
HistoryStatus Failed(HistoryError error, DWORD systemError = ::GetLastError()) {
    return {error, static_cast<int>(systemError)};
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Makes the directory and whatever of its parents is missing; what exists
// is left as it is. The user's local application data folder is the user's
// alone, and what is made in it inherits that.
void MakeDirectories(const std::wstring& path) {
    // For C:\a\b this tries C:, C:\a and C:\a\b. Results are ignored because an existing directory
    // also counts as a failure; a real one shows when the directory is opened.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || IsSeparator(path[at])) ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
}

// Whether the object is owned by the user (or, as an administrator's files
// are, by the Administrators group the user's token carries).
bool OwnedByUser(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // owner points into this block, so it must stay allocated until the last comparison below.
    const std::unique_ptr<void, decltype(&::LocalFree)> freed(descriptor, &::LocalFree);
    std::vector<std::byte> user = TokenUserOf(::GetCurrentProcess());
    if (!user.empty() && ::EqualSid(owner, SidOf(user))) return true;
    BOOL member = FALSE;
    // Both tests are needed: membership alone would accept any enabled group of the user's as
    // owner, and the well-known SID alone would accept administrators' files for a user who is not
    // one.
    return ::CheckTokenMembership(nullptr, owner, &member) && member && ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
}

// A directory (or, with directory false, a disk file) itself, never the
// target of a link or junction, and the user's.
bool IsOurs(HANDLE object, bool directory) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(object, &info)) return false;
    // The callers open with FILE_FLAG_OPEN_REPARSE_POINT, so a link shows its own attributes here
    // and is refused; without that flag these would be its target's.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    const bool isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isDirectory != directory) return false;
    if (!directory && ::GetFileType(object) != FILE_TYPE_DISK) return false;
    return OwnedByUser(object);
}

// The directory, held open so that it cannot be renamed or removed while the
// record is written (no delete sharing).
KernelHandle OpenDirectory(const std::wstring& path) {
    // Windows opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, and READ_CONTROL is what
    // lets OwnedByUser read the owner.
    return KernelHandle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Windows reports the first when the last part of a path is missing, the second when a parent is.
bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

OVERLAPPED LockByte() {
    OVERLAPPED at{};
    at.Offset = 0;
    // With a low half of 0 the byte lies at 0x7FFFFFFF00000000. Locking past the end is allowed
    // and does not make the file grow.
    at.OffsetHigh = kLockOffsetHigh;
    return at;
}

bool Lock(HANDLE file, bool exclusive, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    for (;;) {
        OVERLAPPED at = LockByte();
        if (::LockFileEx(file, flags, 0, 1, 0, &at)) return true;
        const DWORD error = ::GetLastError();
        // Only a lock held by someone else is worth another try.
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return false;
        // Tested after the attempt, so a wait of zero still tries once. The callers report Busy on
        // ERROR_LOCK_VIOLATION, so that is the code left behind.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::SetLastError(ERROR_LOCK_VIOLATION);
            return false;
        }
        std::this_thread::sleep_for(kLockRetryStep);
    }
}

void Unlock(HANDLE file) {
    // Windows releases a range only if it is the very one that was locked, so both sides take it
    // from LockByte().
    OVERLAPPED at = LockByte();
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    // Offset 0x100000005 splits into a low half of 5 and a high half of 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool EndsInsideALine(HANDLE file, std::uint64_t size) {
    // Also keeps size - 1 below from wrapping round.
    if (size == 0) return false;
    char last = 0;
    DWORD got = 0;
    OVERLAPPED at = At(size - 1);
    // A last byte that cannot be read counts as inside a line: a needless line end leaves just an
    // empty line, a missing one would join two records.
    return !::ReadFile(file, &last, 1, &got, &at) || got != 1 || last != '\n';
}

bool WriteAllAt(HANDLE file, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        // At most 1 MiB at a time, which fits a DWORD; 2.5 MiB goes out in three writes or more,
        // as each may take less than asked.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        OVERLAPPED at = At(offset);
        if (!::WriteFile(file, bytes.data(), chunk, &written, &at)) return false;
        // Without this, a write that succeeds but takes nothing would repeat forever.
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

void CutBack(HANDLE file, std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the file pointer, which therefore has to be moved first.
    if (::SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
}

HistoryStatus AppendLocked(HANDLE file, std::string_view line) {
    LARGE_INTEGER size{};
    // The size is read under the lock, so no other writer that takes the lock can move the end
    // before the write.
    if (!::GetFileSizeEx(file, &size)) return Failed(HistoryError::WriteFailed);
    const auto end = static_cast<std::uint64_t>(size.QuadPart);
    std::string bytes;
    // Two more for the line ends, one that may go in front and the one behind.
    bytes.reserve(line.size() + 2);
    if (EndsInsideALine(file, end)) bytes += '\n';
    bytes.append(line);
    bytes += '\n';
    if (!WriteAllAt(file, end, bytes)) {
        // Saved now, since the calls in CutBack can replace it.
        const DWORD error = ::GetLastError();
        // Whatever part went on is cut off again.
        CutBack(file, end);
        return Failed(HistoryError::WriteFailed, error);
    }
    // Success is reported only once Windows has flushed its buffers for the file, which is what
    // puts a start record on the disk before the update goes on.
    if (!::FlushFileBuffers(file)) return Failed(HistoryError::WriteFailed);
    return {};
}

std::wstring FilePath(const std::wstring& directory) { return directory + L"\\" + Utf16FromUtf8(kHistoryFileName); }

}  // namespace

std::string HistoryFile::path() const { return directory_ + "\\" + kHistoryFileName; }

HistoryStatus HistoryFile::append(std::string_view line, std::chrono::milliseconds lockWait) const noexcept {
    try {
        // A line end inside would split one record into two lines.
        if (line.find('\n') != std::string_view::npos) return Failed(HistoryError::WriteFailed, ERROR_INVALID_PARAMETER);
        if (directory_.empty()) return Failed(HistoryError::NoPlace, ERROR_PATH_NOT_FOUND);
        const std::wstring directory = Utf16FromUtf8(directory_);
        MakeDirectories(directory);
        const KernelHandle dir = OpenDirectory(directory);
        if (!dir) return Failed(HistoryError::NoPlace);
        if (!IsOurs(dir.get(), true)) return Failed(HistoryError::NotPrivate, 0);
        // Reading is needed as well, to look at the last byte. Sharing leaves out delete, so the
        // file cannot be renamed or removed while it is open.
        const KernelHandle file(::CreateFileW(FilePath(directory).c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) return Failed(HistoryError::WriteFailed);
        if (!IsOurs(file.get(), false)) return Failed(HistoryError::NotPrivate, 0);
        if (!Lock(file.get(), true, lockWait)) {
            const DWORD error = ::GetLastError();
            return Failed(error == ERROR_LOCK_VIOLATION ? HistoryError::Busy : HistoryError::WriteFailed, error);
        }
        const HistoryStatus status = AppendLocked(file.get(), line);
        // The status already holds its error code, so unlocking cannot disturb it.
        Unlock(file.get());
        return status;
    } catch (...) {
        // An exception brings no Windows error with it; this code stands for whichever was thrown.
        return Failed(HistoryError::WriteFailed, ERROR_NOT_ENOUGH_MEMORY);
    }
}

HistoryStatus HistoryFile::read(std::string& bytes, std::chrono::milliseconds lockWait) const noexcept {
    bytes.clear();
    try {
        if (directory_.empty()) return {};
        const std::wstring directory = Utf16FromUtf8(directory_);
        const KernelHandle dir = OpenDirectory(directory);
        if (!dir) {
            const DWORD error = ::GetLastError();
            // No directory or no file yet means an empty record, not an error.
            return IsMissing(error) ? HistoryStatus{} : Failed(HistoryError::ReadFailed, error);
        }
        if (!IsOurs(dir.get(), true)) return Failed(HistoryError::NotPrivate, 0);
        const KernelHandle file(::CreateFileW(FilePath(directory).c_str(), GENERIC_READ | READ_CONTROL,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file) {
            const DWORD error = ::GetLastError();
            return IsMissing(error) ? HistoryStatus{} : Failed(HistoryError::ReadFailed, error);
        }
        if (!IsOurs(file.get(), false)) return Failed(HistoryError::NotPrivate, 0);
        // Readers share the lock with each other but not with a writer, so they do not see a line
        // half written by append().
        if (!Lock(file.get(), false, lockWait)) {
            const DWORD error = ::GetLastError();
            return Failed(error == ERROR_LOCK_VIOLATION ? HistoryError::Busy : HistoryError::ReadFailed, error);
        }
        HistoryStatus status;
        std::uint64_t offset = 0;
        char chunk[65536];
        for (;;) {
            DWORD got = 0;
            OVERLAPPED at = At(offset);
            if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, &at)) {
                const DWORD error = ::GetLastError();
                // Reading at the end may fail with ERROR_HANDLE_EOF or succeed with 0 bytes; both
                // end the loop normally. A file of 70000 bytes comes as 65536, then 4464, then the
                // end.
                if (error != ERROR_HANDLE_EOF) status = Failed(HistoryError::ReadFailed, error);
                break;
            }
            if (got == 0) break;
            bytes.append(chunk, got);
            offset += got;
        }
        Unlock(file.get());
        // The caller gets the whole record or nothing, never the part read before an error.
        if (!status.ok()) bytes.clear();
        return status;
    } catch (...) {
        bytes.clear();
        return Failed(HistoryError::ReadFailed, ERROR_NOT_ENOUGH_MEMORY);
    }
}

}  // namespace kt17

/*
 * Finds a user's home, creates directories, opens one after checking who can change it, and takes
 * file locks with a bounded wait. MakeDirectories reports no failure, so its caller learns the
 * outcome by opening the result. The ownership and mode checks use the opened descriptor, so they
 * hold for the very directory that is returned, even if the path changes meanwhile.
 */
#include "device/linux/private_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace kt17 {

std::optional<std::string> PasswordDatabaseHome(uid_t uid) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        passwd entry {};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. Starting at 16384 bytes, six doublings reach the 1
        // MiB limit; ERANGE at that size ends in nullopt.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
}

void MakeDirectories(const std::string& path) {
    // The search starts at 1 to pass the leading slash: "/a/b/c" makes /a, then /a/b, and with end
    // at npos the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        ::mkdir(path.substr(0, end).c_str(), 0700);
        if (end == std::string::npos) return;
    }
}

UniqueFd OpenPrivateDirectory(const std::string& path, uid_t owner) {
    if (path.empty() || path.front() != '/') {
        errno = ENOENT;
        return UniqueFd(-1);
    }
    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) {
        // A link at the end is refused as not private, not as missing.
        if (errno == ELOOP || errno == ENOTDIR) errno = EPERM;
        return dir;
    }
    struct stat info {};
    // 022 covers write permission for group and others: mode 0755 passes, 0775 does not.
    if (::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner ||
        (info.st_mode & 022U) != 0) {
        errno = EPERM;
        return UniqueFd(-1);
    }
    return dir;
}

bool FlockWithin(int fd, int operation, std::chrono::milliseconds wait, std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        // Checked only after a failed try, so a wait of 0 still gives one attempt. The last sleep
        // may end past the deadline and is followed by a final try.
        if (std::chrono::steady_clock::now() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

}  // namespace kt17

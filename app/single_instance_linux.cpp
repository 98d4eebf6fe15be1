/*
 * Claims the right to run by taking an exclusive flock on a file whose name comes from a hash of
 * the instance name, itself derived from the running executable's path. The returned object owns
 * the descriptor, so the claim lasts as long as that object. Failures come back as an empty string
 * or null, and null alone does not tell a held lock from an unusable directory.
 */
#include "app/single_instance_linux.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "device/unique_fd_linux.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;

constexpr auto kWaitForOwner = 50ms;
constexpr auto kRetryStep = 5ms;

using Fd = UniqueFd;

// Holds the flock for as long as the descriptor stays open.
class FlockInstanceLock : public InstanceLock {
public:
    explicit FlockInstanceLock(Fd fd) : fd_(std::move(fd)) {}

private:
    Fd fd_;
};

// A directory is safe for the lock when it is ours and nobody else may
// create, rename or remove entries in it.
bool IsPrivateDirectory(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    const Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return false;
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0) return false;
    // The mask covers write permission for group and others: 0755 passes, 0775 leaves 020 and
    // fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022U) == 0;
}

std::string FallbackDirectory() {
    const std::string path = "/tmp/kt17-updater-" + std::to_string(::geteuid());
    // A directory left by an earlier run is expected, so EEXIST goes on to the check, which also
    // rejects one that another user made first.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateDirectory(path) ? path : std::string{};
}

bool IsOurRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

std::string InstanceLockDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (IsPrivateDirectory(runtime)) return runtime;
    }
    return FallbackDirectory();
}

std::string InstanceLockFileName(const std::string& instanceName) {
    char hex[17];
    // Zero padding keeps the length fixed: a hash of 0x2a gives
    // kt17-updater-000000000000002a.lock, and 16 digits plus the terminator fill the buffer.
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(InstanceNameHash(instanceName)));
    return std::string("kt17-updater-") + hex + ".lock";
}

std::unique_ptr<InstanceLock> AcquireInstanceLockIn(const std::string& directory,
                                                    const std::string& instanceName) {
    if (directory.empty() || instanceName.empty()) return nullptr;
    const Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return nullptr;
    const std::string name = InstanceLockFileName(instanceName);
    // Close-on-exec keeps a program started from here from inheriting the descriptor, which would
    // hold the lock after this process ends. The file stays on disk afterwards; only the flock
    // counts.
    Fd fd(::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid() || !IsOurRegularFile(fd.get())) return nullptr;

    const auto deadline = std::chrono::steady_clock::now() + kWaitForOwner;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return std::make_unique<FlockInstanceLock>(std::move(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
        // Checked after the attempt, so the lock is tried at least once; an owner that is just
        // exiting gets about 50 ms to let go.
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(kRetryStep);
    }
}

std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& instanceName) {
    return AcquireInstanceLockIn(InstanceLockDirectory(), instanceName);
}

std::string CurrentInstanceName() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a result that fills all 4096 bytes counts as
    // truncated and gives an empty name.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return InstanceNameOf(path);
}

}  // namespace kt17

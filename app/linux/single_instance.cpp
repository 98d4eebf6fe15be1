/*
 * Turns an instance name into an flock held by one running copy. A call to TryInstanceLock walks
 * the candidate directories in order, creates those it may, opens each as a private directory and
 * locks a file in it named by the hash. Only NoPlace moves the walk on to the next candidate. On
 * success the open descriptor travels inside the returned lock object, so destroying that object
 * releases the flock.
 */
#include "app/linux/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "device/linux/private_directory.h"
#include "device/linux/unique_fd.h"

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

bool IsRegularFileOf(int fd, uid_t owner) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner;
}

InstanceLockAttempt Outcome(InstanceLockOutcome outcome) { return {outcome, nullptr}; }

InstanceLockAttempt LockIn(const Fd& dir, const std::string& instanceName, uid_t owner) {
    const std::string name = InstanceLockFileName(instanceName);
    // Opening relative to the checked directory descriptor keeps a later swap of the path from
    // redirecting the file. O_CLOEXEC matters for the lock itself: a descriptor inherited by an
    // executed program would keep the flock alive after this process ends.
    Fd fd(::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid() || !IsRegularFileOf(fd.get(), owner)) return Outcome(InstanceLockOutcome::NoPlace);

    if (FlockWithin(fd.get(), LOCK_EX, kWaitForOwner, kRetryStep)) {
        return {InstanceLockOutcome::Taken, std::make_unique<FlockInstanceLock>(std::move(fd))};
    }
    // A file system that cannot lock is no place for the lock.
    if (errno == ENOLCK || errno == EINVAL) return Outcome(InstanceLockOutcome::NoPlace);
    // The file stays on disk after release; removing it could let two copies lock different inodes
    // under one name.
    return Outcome(InstanceLockOutcome::HeldElsewhere);
}

void Prepare(const LockDirectoryCandidate& candidate) {
    if (candidate.create) MakeDirectories(candidate.path);
}

}  // namespace

LockPlaceInputs SystemLockPlaceInputs() {
    const uid_t uid = ::getuid();
    return {uid, "/run/user", PasswordDatabaseHome(uid)};
}

std::vector<LockDirectoryCandidate> InstanceLockDirectoryCandidates(const LockPlaceInputs& inputs) {
    std::vector<LockDirectoryCandidate> candidates;
    if (!inputs.runtimeRoot.empty()) {
        // For uid 1000 and root /run/user this gives /run/user/1000, which is never created here.
        candidates.push_back({inputs.runtimeRoot + "/" + std::to_string(inputs.uid), false});
    }
    if (inputs.home) {
        candidates.push_back({*inputs.home + "/.local/state/kt17-updater", true});
        candidates.push_back({*inputs.home + "/.cache/kt17-updater", true});
    }
    return candidates;
}

std::string InstanceLockDirectory(const LockPlaceInputs& inputs) {
    for (const auto& candidate : InstanceLockDirectoryCandidates(inputs)) {
        Prepare(candidate);
        // The descriptor is closed again at once, so this only reports the place and takes no
        // lock.
        if (OpenPrivateDirectory(candidate.path, inputs.uid).valid()) return candidate.path;
    }
    return {};
}

std::string InstanceLockFileName(const std::string& instanceName) {
    // Sixteen zero-padded hex digits and the terminating null fill the buffer exactly.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(InstanceNameHash(instanceName)));
    return std::string("kt17-updater-") + hex + ".lock";
}

InstanceLockAttempt AcquireInstanceLockIn(const std::string& directory, const std::string& instanceName,
                                          uid_t owner) {
    const Fd dir = OpenPrivateDirectory(directory, owner);
    if (!dir.valid()) return Outcome(InstanceLockOutcome::NoPlace);
    return LockIn(dir, instanceName, owner);
}

InstanceLockAttempt TryInstanceLock(const std::string& instanceName, const LockPlaceInputs& inputs) {
    // A program file that cannot be named cannot be told from another copy.
    if (instanceName.empty()) return Outcome(InstanceLockOutcome::HeldElsewhere);
    for (const auto& candidate : InstanceLockDirectoryCandidates(inputs)) {
        Prepare(candidate);
        InstanceLockAttempt attempt = AcquireInstanceLockIn(candidate.path, instanceName, inputs.uid);
        // HeldElsewhere must end the search too: going on, a second copy could take a free lock in
        // the next directory and run beside the first.
        if (attempt.outcome != InstanceLockOutcome::NoPlace) return attempt;
    }
    return Outcome(InstanceLockOutcome::NoPlace);
}

InstanceLockAttempt TryInstanceLock(const std::string& instanceName) {
    return TryInstanceLock(instanceName, SystemLockPlaceInputs());
}

std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& instanceName) {
    return TryInstanceLock(instanceName).lock;
}

std::string CurrentInstanceName() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts silently, so a result that fills all 4096 bytes may be
    // incomplete and counts as unknown. The empty name then makes TryInstanceLock answer
    // HeldElsewhere.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return InstanceNameOf(path);
}

}  // namespace kt17

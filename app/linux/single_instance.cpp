#include "app/linux/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

std::optional<std::string> AbsolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> HomeDirectory() {
    if (auto home = AbsolutePathFromEnvironment("HOME")) return home;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// Makes path and whatever of its parents is missing, each with mode 0700;
// what exists is left as it is. Whether the result will do is for
// OpenPrivateDirectory to say.
void MakeDirectories(const std::string& path) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        ::mkdir(path.substr(0, end).c_str(), 0700);
        if (end == std::string::npos) return;
    }
}

// The directory, when it is ours and nobody else may create, rename or
// remove entries in it; reached without following a link at its end.
Fd OpenPrivateDirectory(const std::string& path) {
    if (path.empty() || path.front() != '/') return Fd(-1);
    Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return dir;
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 022U) != 0) {
        return Fd(-1);
    }
    return dir;
}

bool IsOurRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

InstanceLockAttempt Outcome(InstanceLockOutcome outcome) { return {outcome, nullptr}; }

InstanceLockAttempt LockIn(const Fd& dir, const std::string& instanceName) {
    const std::string name = InstanceLockFileName(instanceName);
    Fd fd(::openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid() || !IsOurRegularFile(fd.get())) return Outcome(InstanceLockOutcome::NoPlace);

    const auto deadline = std::chrono::steady_clock::now() + kWaitForOwner;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return {InstanceLockOutcome::Taken, std::make_unique<FlockInstanceLock>(std::move(fd))};
        }
        // A file system that cannot lock is no place for the lock.
        if (errno == ENOLCK || errno == EINVAL) return Outcome(InstanceLockOutcome::NoPlace);
        if (errno != EWOULDBLOCK && errno != EINTR) return Outcome(InstanceLockOutcome::HeldElsewhere);
        if (std::chrono::steady_clock::now() >= deadline) return Outcome(InstanceLockOutcome::HeldElsewhere);
        std::this_thread::sleep_for(kRetryStep);
    }
}

void Prepare(const LockDirectoryCandidate& candidate) {
    if (candidate.create) MakeDirectories(candidate.path);
}

}  // namespace

std::vector<LockDirectoryCandidate> InstanceLockDirectoryCandidates() {
    std::vector<LockDirectoryCandidate> candidates;
    if (auto runtime = AbsolutePathFromEnvironment("XDG_RUNTIME_DIR")) candidates.push_back({*runtime, false});
    const auto home = HomeDirectory();
    const auto base = [&](const char* variable, const char* underHome) -> std::optional<std::string> {
        if (auto set = AbsolutePathFromEnvironment(variable)) return set;
        if (home) return *home + underHome;
        return std::nullopt;
    };
    if (auto state = base("XDG_STATE_HOME", "/.local/state")) candidates.push_back({*state + "/kt17-updater", true});
    if (auto cache = base("XDG_CACHE_HOME", "/.cache")) candidates.push_back({*cache + "/kt17-updater", true});
    return candidates;
}

std::string InstanceLockDirectory() {
    for (const auto& candidate : InstanceLockDirectoryCandidates()) {
        Prepare(candidate);
        if (OpenPrivateDirectory(candidate.path).valid()) return candidate.path;
    }
    return {};
}

std::string InstanceLockFileName(const std::string& instanceName) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(InstanceNameHash(instanceName)));
    return std::string("kt17-updater-") + hex + ".lock";
}

InstanceLockAttempt AcquireInstanceLockIn(const std::string& directory, const std::string& instanceName) {
    const Fd dir = OpenPrivateDirectory(directory);
    if (!dir.valid()) return Outcome(InstanceLockOutcome::NoPlace);
    return LockIn(dir, instanceName);
}

InstanceLockAttempt TryInstanceLock(const std::string& instanceName) {
    // A program file that cannot be named cannot be told from another copy.
    if (instanceName.empty()) return Outcome(InstanceLockOutcome::HeldElsewhere);
    for (const auto& candidate : InstanceLockDirectoryCandidates()) {
        Prepare(candidate);
        InstanceLockAttempt attempt = AcquireInstanceLockIn(candidate.path, instanceName);
        if (attempt.outcome != InstanceLockOutcome::NoPlace) return attempt;
    }
    return Outcome(InstanceLockOutcome::NoPlace);
}

std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& instanceName) {
    return TryInstanceLock(instanceName).lock;
}

std::string CurrentInstanceName() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    return InstanceNameOf(path);
}

}  // namespace kt17

#include "app/companion.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "device/linux/unique_fd.h"

namespace kt17 {
namespace {

using Fd = UniqueFd;

std::optional<std::string> ReadSmallFile(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::string content;
    char chunk[512];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        content.append(chunk, static_cast<std::size_t>(got));
        if (content.size() > 16384) break;  // /proc/<pid>/status is far smaller
    }
    return content;
}

std::optional<std::string> ProcessName(pid_t pid) {
    auto comm = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm");
    if (!comm) return std::nullopt;
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    return comm;
}

std::optional<uid_t> RealUid(pid_t pid) {
    const auto status = ReadSmallFile("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    const std::string key = "\nUid:";
    const std::size_t at = status->find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* cursor = status->data() + at + key.size();
    const char* const end = status->data() + status->size();
    while (cursor < end && (*cursor == ' ' || *cursor == '\t')) ++cursor;
    uid_t uid = 0;
    const auto [next, error] = std::from_chars(cursor, end, uid);
    if (error != std::errc{} || next == cursor) return std::nullopt;
    return uid;
}

// Names compare as Windows compares image names, case not counting: a
// companion started under wine as RLC_KT17.EXE is the same program. Only
// ASCII letters fold; the name looked for is ASCII.
bool SameImageName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsOurCompanion(pid_t pid, std::string_view imageName) {
    // The owner is looked up only for a process of that name: the scan runs
    // while the window starts and reads one small file per process.
    const auto name = ProcessName(pid);
    if (!name || !SameImageName(*name, imageName)) return false;
    const auto uid = RealUid(pid);
    return uid && *uid == ::getuid();
}

std::optional<pid_t> PidOfEntry(const char* entryName) {
    pid_t pid = 0;
    const char* const end = entryName + std::char_traits<char>::length(entryName);
    const auto [next, error] = std::from_chars(entryName, end, pid);
    if (error != std::errc{} || next != end || pid <= 0) return std::nullopt;
    return pid;
}

void KillThroughPidfd(pid_t pid, std::string_view imageName) {
    // The pidfd pins the process found at this moment. Looking at the pid's
    // name and owner again after opening it proves the pidfd is the process
    // we matched and not one that took over a freed pid in between; if that
    // process ends before the signal, the signal fails instead of reaching
    // whoever got the pid next.
    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)));
    if (!pidfd.valid() || !IsOurCompanion(pid, imageName)) return;
    ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0U);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void EndCompanionProcesses(std::string_view imageName) {
    if (imageName.empty()) return;
    const std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
    if (!proc) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const auto pid = PidOfEntry(entry->d_name);
        if (!pid || *pid == self || !IsOurCompanion(*pid, imageName)) continue;
        KillThroughPidfd(*pid, imageName);
    }
}

}  // namespace kt17

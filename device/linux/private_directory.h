#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "device/linux/unique_fd.h"

namespace kt17 {

// The rules of a place only one user may reach: the instance lock's place and
// the service record's place both keep their files in one, and lock them
// with flock for a bounded time.

// The user's home as the password database has it; nothing when the uid has
// no entry or its home is not an absolute path.
std::optional<std::string> PasswordDatabaseHome(uid_t uid);

// Makes path and whatever of its parents is missing, each with mode 0700;
// what exists is left as it is. Whether the result will do is for
// OpenPrivateDirectory to say.
void MakeDirectories(const std::string& path);

// The directory, when owner owns it and nobody else may create, rename or
// remove entries in it; reached without following a link at its end. An
// invalid descriptor otherwise, with errno telling why (ENOENT: the path is
// not absolute; EPERM: it is there but not private).
UniqueFd OpenPrivateDirectory(const std::string& path, uid_t owner);

// Takes flock's lock of the given operation (LOCK_EX or LOCK_SH) on fd,
// trying again every step while another holder keeps it, for at most wait.
// False with flock's errno when the lock cannot be had at all, or with errno
// EWOULDBLOCK when another still held it at the end of wait.
bool FlockWithin(int fd, int operation, std::chrono::milliseconds wait, std::chrono::milliseconds step);

}  // namespace kt17

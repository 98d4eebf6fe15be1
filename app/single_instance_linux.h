#pragma once

#include <memory>
#include <string>

#include "app/single_instance.h"

namespace kt17 {

// The lock is an flock on a file named after the hash of the instance name,
// in a directory only this user can write to. Separate so tests can put the
// lock where they look.

// $XDG_RUNTIME_DIR when it is an absolute path to a directory of this user
// that nobody else can write to; otherwise /tmp/kt17-updater-<uid>, made
// with mode 0700 if missing and used only if it passes the same checks.
// Empty when neither will do.
std::string InstanceLockDirectory();

// The lock file's name inside that directory.
std::string InstanceLockFileName(const std::string& instanceName);

// AcquireInstanceLock with the directory given. The lock file is never
// followed through a symbolic link and must be a regular file of this user.
std::unique_ptr<InstanceLock> AcquireInstanceLockIn(const std::string& directory,
                                                    const std::string& instanceName);

}  // namespace kt17

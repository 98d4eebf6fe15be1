#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/single_instance.h"

namespace kt17 {

// The lock is an flock on a file named after the hash of the instance name,
// in a directory only this user can create entries in. Separate so tests
// can put the lock where they look.

// What trying to take the lock came to.
enum class InstanceLockOutcome {
    Taken,          // this process holds the lock
    HeldElsewhere,  // another copy holds it, or it could not be waited on
    NoPlace,        // nowhere could the lock be kept safe from other users
};

struct InstanceLockAttempt {
    InstanceLockOutcome outcome = InstanceLockOutcome::NoPlace;
    std::unique_ptr<InstanceLock> lock;  // set exactly when Taken
};

// AcquireInstanceLock, telling why it gave no lock: HeldElsewhere makes the
// caller a second copy; NoPlace is told apart, so that a lock another user
// has squatted, or a machine with no private place for it, is never
// reported as a second copy.
InstanceLockAttempt TryInstanceLock(const std::string& instanceName);

// A place the lock may be kept.
struct LockDirectoryCandidate {
    std::string path;
    // Ours to make (mode 0700, with any missing parents) when it is not
    // there: the home-based places are; $XDG_RUNTIME_DIR is the system's.
    bool create = false;
};

// The places, best first, following the XDG base-directory rules (a
// variable that is unset, empty or not an absolute path counts as unset):
//  1. $XDG_RUNTIME_DIR;
//  2. $XDG_STATE_HOME/kt17-updater, by default ~/.local/state/kt17-updater;
//  3. $XDG_CACHE_HOME/kt17-updater, by default ~/.cache/kt17-updater.
// The home is $HOME, or the user's entry in the password database. Nothing
// outside the user's own reach is offered: a shared directory such as /tmp
// would let another user take the name first.
std::vector<LockDirectoryCandidate> InstanceLockDirectoryCandidates();

// The first candidate that is (or, made, becomes) a directory of this user
// that nobody else can write to, never reached through a symbolic link;
// empty when none is.
std::string InstanceLockDirectory();

// The lock file's name inside that directory.
std::string InstanceLockFileName(const std::string& instanceName);

// AcquireInstanceLock with the directory given: NoPlace when the directory
// is not private, or the lock file cannot be made there or is not a regular
// file of this user (it is never followed through a symbolic link).
InstanceLockAttempt AcquireInstanceLockIn(const std::string& directory, const std::string& instanceName);

}  // namespace kt17

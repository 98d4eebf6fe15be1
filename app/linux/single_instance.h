#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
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

// What decides where the lock is kept: who the user is, by the real uid,
// and the places the system keeps for that user. No environment variable
// plays a part, so that every start of one program file by one user meets
// the same lock, whatever environment it was started with (another $HOME,
// $XDG_RUNTIME_DIR set or not, sudo -u, cron, a desktop's launcher).
struct LockPlaceInputs {
    uid_t uid = 0;
    // The directory of the users' runtime directories: the user's own is
    // runtimeRoot/uid. Empty: none.
    std::string runtimeRoot;
    // The user's home in the password database.
    std::optional<std::string> home;
};

// This process's: getuid(), /run/user, and the home the password database
// gives that uid.
LockPlaceInputs SystemLockPlaceInputs();

// AcquireInstanceLock, telling why it gave no lock: HeldElsewhere makes the
// caller a second copy; NoPlace is told apart, so that a lock another user
// has squatted, or a machine with no private place for it, is never
// reported as a second copy.
InstanceLockAttempt TryInstanceLock(const std::string& instanceName);
// The same with the places decided by inputs (the first is the system's).
InstanceLockAttempt TryInstanceLock(const std::string& instanceName, const LockPlaceInputs& inputs);

// A place the lock may be kept.
struct LockDirectoryCandidate {
    std::string path;
    // Ours to make (mode 0700, with any missing parents) when it is not
    // there: the home-based places are; the runtime directory is the system's.
    bool create = false;
};

// The places, best first:
//  1. the user's runtime directory, runtimeRoot/uid (/run/user/1000);
//  2. ~/.local/state/kt17-updater;
//  3. ~/.cache/kt17-updater;
// the home being the password database's. Nothing outside the user's own
// reach is offered: a shared directory such as /tmp would let another user
// take the name first.
std::vector<LockDirectoryCandidate> InstanceLockDirectoryCandidates(const LockPlaceInputs& inputs);

// The first candidate that is (or, made, becomes) a directory of the user
// that nobody else can write to, never reached through a symbolic link at
// its end; empty when none is.
std::string InstanceLockDirectory(const LockPlaceInputs& inputs);

// The lock file's name inside that directory.
std::string InstanceLockFileName(const std::string& instanceName);

// AcquireInstanceLock with the directory given: NoPlace when the directory
// is not a private one of owner's, or the lock file cannot be made there or
// is not a regular file of owner's (it is never followed through a symbolic
// link).
InstanceLockAttempt AcquireInstanceLockIn(const std::string& directory, const std::string& instanceName,
                                          uid_t owner = ::getuid());

}  // namespace kt17

#pragma once

#include <optional>
#include <string>

#include "device/linux/unique_fd.h"

namespace kt17 {

// The rules of a place only this user may reach, shared in spirit with the
// instance lock's place (app/linux/single_instance.cpp keeps its own copy of
// the same checks; once the rooms have settled it can take these).

// An absolute path from the environment; nothing when unset, empty or relative.
std::optional<std::string> AbsolutePathFromEnvironment(const char* name);

// $HOME, or the user's entry in the password database.
std::optional<std::string> HomeDirectory();

// Makes path and whatever of its parents is missing, each with mode 0700;
// what exists is left as it is.
void MakeDirectories(const std::string& path);

// The directory, when it is ours and nobody else may create, rename or
// remove entries in it; reached without following a link at its end. An
// invalid descriptor otherwise, with errno telling why (EPERM: it is there
// but not private).
UniqueFd OpenPrivateDirectory(const std::string& path);

}  // namespace kt17

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kt17 {

// At most this many UTF-16 code units of the program path name the lock, the
// way the program always named it.
inline constexpr std::size_t kInstanceNameCapacity = 255;

// The right to run from one program file, held from start-up to exit.
// Destroying it gives the right back; the system takes it back too when the
// process ends in any other way, so a crashed copy never locks later ones out.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
};

// The program path cut to kInstanceNameCapacity UTF-16 code units, never in
// the middle of a character. Every copy started from one path gets the same
// name. Bytes that are not UTF-8 count one unit each.
std::string InstanceNameOf(std::string_view programPath);

// The running program file's full path, as InstanceNameOf cuts it; empty if
// the system does not say. Platform part.
std::string CurrentInstanceName();

// 64-bit FNV-1a of the name: lock names must be short and free of '/'.
std::uint64_t InstanceNameHash(std::string_view instanceName);

// Takes the lock of this instance name, waiting up to 50 ms for a copy that
// is just ending. Returns nothing when another copy holds it, and also when
// the lock cannot be made or taken: the caller then counts as a second copy.
// Platform part.
std::unique_ptr<InstanceLock> AcquireInstanceLock(const std::string& instanceName);

}  // namespace kt17

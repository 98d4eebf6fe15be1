#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kt17::cli {

// SHA-256 (FIPS 180-4) of a whole buffer, for telling which image a build carries.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> data);

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string Sha256Hex(std::span<const std::uint8_t> data);

}  // namespace kt17::cli

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kt17 {

inline constexpr std::int32_t kFirstAddress = 0x6000;   // first flash address of the application
inline constexpr std::int32_t kEndAddress = 0x20000;    // end of the application area, exclusive
inline constexpr std::size_t kFirmwareImageSize = 106496;
inline constexpr std::uint8_t kImageModel = 17;
inline constexpr const char* kImageVersionLabel = "F1.19";
static_assert(kEndAddress - kFirstAddress == static_cast<std::int32_t>(kFirmwareImageSize));
static_assert(kFirmwareImageSize % 16 == 0);

// The application image built into the tool; byte k belongs at flash address
// kFirstAddress + k.
std::span<const std::uint8_t, kFirmwareImageSize> FirmwareImage();

// True when this build carries the generated test image rather than the
// maker's: such a build is for tests and the demo only.
bool FirmwareImageIsSynthetic();

// What a front end says instead of updating when the build's image must never
// reach an instrument (the generated one, on real devices).
inline constexpr const char* kTestImageRefusal =
    "Тестовая сборка: образ прошивки не настоящий, обновление отключено";

}  // namespace kt17

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kt17 {

inline constexpr std::size_t kReportLength = 25;  // report id + 24 bytes

// Byte offsets inside the two feature-report buffers.
namespace report {
inline constexpr std::size_t ReportId = 0;
inline constexpr std::size_t Arg1 = 1;
inline constexpr std::size_t Arg2 = 2;
inline constexpr std::size_t Arg3 = 3;
inline constexpr std::size_t Arg4 = 4;
inline constexpr std::size_t Data = 5;       // 16 bytes, 5..20
inline constexpr std::size_t DataLength = 16;
inline constexpr std::size_t BlockTag = 21;
inline constexpr std::size_t Code = 24;      // in OutReport
inline constexpr std::size_t Status = 24;    // in InReport
}  // namespace report

// The two report buffers and the result bytes beside them. They start as
// zeros and are never cleared: a command writes only its own bytes, and every
// other byte goes out as the previous command left it, which the instrument
// has always received.
struct ReportBuffers {
    std::array<std::uint8_t, kReportLength> OutReport{};
    std::array<std::uint8_t, kReportLength> InReport{};
    std::uint8_t LastTransferOk = 0;  // result of the latest set or get
    std::uint8_t EchoMismatch = 0;    // the latest echo comparison found a difference

    std::uint8_t Status() const { return InReport[report::Status]; }
};

}  // namespace kt17

/*
 * Takes a screenshot by running xwd and cutting one rectangle out of its dump. XwdDump collects
 * the tool's output in memory, and XwdScreenshot checks the header fields before it computes any
 * offset from them. The pixel rows lie behind the header and the colour table; the wanted ones are
 * copied row by row as 0xRRGGBB.
 */
#include "tests/support/xwd_screenshot.h"

#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

namespace kt17::test {
namespace {

// The fixed part of an XWD file's header: big-endian 32-bit fields.
enum XwdField : std::size_t {
    // Values are field indices, four bytes each: kWidth is read at byte 16. This field's size
    // includes the window name stored behind the fixed part.
    kHeaderSize = 0,
    kFileVersion = 1,
    kPixmapDepth = 3,
    kWidth = 4,
    kHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kRedMask = 14,
    kGreenMask = 15,
    kBlueMask = 16,
    kColorCount = 19,
    kFieldCount = 25,
};
constexpr std::uint32_t kXwdVersion = 7;
constexpr std::size_t kColorEntrySize = 12;

// A stream from popen needs pclose, which also waits for the child process.
struct PipeCloser {
    void operator()(std::FILE* pipe) const { ::pclose(pipe); }
};

// Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int.
std::uint32_t BigEndian32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24U) | (std::uint32_t{bytes[at + 1]} << 16U) |
           (std::uint32_t{bytes[at + 2]} << 8U) | std::uint32_t{bytes[at + 3]};
}

// A command that fails still gives a dump, an empty one, which the caller's size check turns away.
std::optional<std::vector<unsigned char>> XwdDump(const std::string& display) {
    // Without a preload of the test's (umockdev's): xwd is not under test.
    const std::string command = "env -u LD_PRELOAD xwd -root -silent -display '" + display + "' 2>/dev/null";
    const std::unique_ptr<std::FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
    if (!pipe) return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

}  // namespace

std::optional<XImageCopy> XwdScreenshot(const std::string& display, XRect area) {
    const auto dump = XwdDump(display);
    if (!dump || dump->size() < kFieldCount * 4) return std::nullopt;
    const auto field = [&](XwdField which) { return BigEndian32(*dump, which * 4); };
    // With these masks a pixel's low 24 bits already are 0xRRGGBB.
    if (field(kFileVersion) != kXwdVersion || field(kPixmapDepth) != 24 || field(kRedMask) != 0xFF0000U ||
        field(kGreenMask) != 0xFF00U || field(kBlueMask) != 0xFFU) {
        return std::nullopt;
    }
    const std::size_t width = field(kWidth);
    const std::size_t height = field(kHeight);
    const std::size_t stride = field(kBytesPerLine);
    // Read window by window, xwd writes packed 24-bit pixels (in lines as
    // long as 32-bit ones would be); read at once, 32-bit ones.
    if (field(kBitsPerPixel) != 24 && field(kBitsPerPixel) != 32) return std::nullopt;
    const std::size_t pixelSize = field(kBitsPerPixel) / 8;
    // With a header size of 107 and 256 colours, pixels start at 107 + 256 * 12 = 3179.
    const std::size_t pixelsAt = field(kHeaderSize) + field(kColorCount) * kColorEntrySize;
    const bool leastFirst = field(kByteOrder) == 0;
    // An area reaching off the screen is refused, not clipped; a dump cut short fails the last
    // test.
    if (area.x < 0 || area.y < 0 || static_cast<std::size_t>(area.x + area.width) > width ||
        static_cast<std::size_t>(area.y + area.height) > height || stride < width * pixelSize ||
        dump->size() < pixelsAt + stride * height) {
        return std::nullopt;
    }
    XImageCopy copy;
    copy.width = area.width;
    copy.height = area.height;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const unsigned char* p =
                dump->data() + pixelsAt + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * pixelSize;
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < pixelSize; ++i) {
                // Bytes 33 22 11, least first, shift by 0, 8 and 16 and give 0x112233.
                const std::size_t shift = 8 * (leastFirst ? i : pixelSize - 1 - i);
                value |= std::uint32_t{p[i]} << shift;
            }
            // Drops the fourth byte of 32-bit pixels.
            copy.pixels.push_back(value & 0xFFFFFFU);
        }
    }
    return copy;
}

}  // namespace kt17::test

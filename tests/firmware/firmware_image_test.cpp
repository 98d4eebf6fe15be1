// The image built into the tool: its size and address mapping, and, for the
// generated test image, that it is shaped to expose an offset error.

#include <algorithm>
#include <array>
#include <set>

#include <gtest/gtest.h>

#include "firmware/firmware_image.h"

namespace kt17 {
namespace {

using Block = std::array<std::uint8_t, 16>;

Block blockAt(std::size_t j) {
    Block b{};
    std::copy_n(FirmwareImage().begin() + static_cast<std::ptrdiff_t>(16 * j), 16, b.begin());
    return b;
}

TEST(FirmwareImage, FillsTheApplicationAreaExactly) {
    const auto image = FirmwareImage();
    EXPECT_EQ(image.size(), 106496u);
    EXPECT_EQ(kFirstAddress + static_cast<std::int32_t>(image.size()), kEndAddress);
    EXPECT_EQ(image.size() / 16, 6656u);
    // The last block, at flash address 0x1FFF0, is the image's final 16 bytes.
    EXPECT_EQ(kFirstAddress + 16 * 6655, 0x1FFF0);
}

TEST(FirmwareImage, TheTestImageShowsABlockSentToTheWrongAddress) {
    if (!FirmwareImageIsSynthetic()) GTEST_SKIP() << "built with the maker's image";
    const auto image = FirmwareImage();
    const Block erased = [] { Block b; b.fill(0xFF); return b; }();
    const Block zeros{};
    std::set<Block> distinct;
    int erasedBlocks = 0;
    int zeroBlocks = 0;
    for (std::size_t j = 0; j < image.size() / 16; ++j) {
        const Block b = blockAt(j);
        if (b == erased) ++erasedBlocks;
        if (b == zeros) ++zeroBlocks;
        distinct.insert(b);
        if (j > 0) {
            ASSERT_NE(b, blockAt(j - 1)) << "block " << j;
        }
    }
    EXPECT_GT(erasedBlocks, 10);
    EXPECT_GT(zeroBlocks, 10);
    // Apart from the all-0xFF and all-zero blocks, no block repeats.
    EXPECT_EQ(distinct.size(), 6656u - static_cast<std::size_t>(erasedBlocks + zeroBlocks) + 2);
    EXPECT_NE(blockAt(0), erased);
    EXPECT_NE(blockAt(6655), erased);
}

}  // namespace
}  // namespace kt17

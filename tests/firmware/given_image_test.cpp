// A build given the maker's raw file carries exactly that file's bytes.

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "firmware/firmware_image.h"

namespace kt17 {
namespace {

TEST(GivenImage, CarriesTheRawFileByteForByte) {
    std::ifstream in(KT17_GIVEN_IMAGE_FILE, std::ios::binary);
    ASSERT_TRUE(in) << KT17_GIVEN_IMAGE_FILE;
    const std::vector<std::uint8_t> raw{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    const auto image = FirmwareImage();
    ASSERT_EQ(raw.size(), image.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), image.begin()));
    EXPECT_FALSE(FirmwareImageIsSynthetic());
}

}  // namespace
}  // namespace kt17

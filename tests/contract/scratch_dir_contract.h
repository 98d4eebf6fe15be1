#pragma once

// The tests' scratch folder, the same on both platforms: a folder of its
// own, empty at first, with subfolders of any depth made on asking, gone
// with everything in it when the test ends. A platform's test instantiates
// the suite with its ScratchDir:
//   INSTANTIATE_TEST_SUITE_P(Shared, ScratchDirTest, ::testing::Values(ScratchRow<ScratchDir>("Linux")),
//                            ScratchPlatformName);

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace kt17::test::contract {

namespace fs = std::filesystem;

class ScratchUnderTest {
public:
    virtual ~ScratchUnderTest() = default;
    virtual fs::path path() const = 0;
    virtual fs::path subdir(const fs::path& name) const = 0;
};

// A platform's ScratchDir (its paths in the platform's own strings).
template <typename Scratch>
class ScratchOf final : public ScratchUnderTest {
public:
    fs::path path() const override { return fs::path(scratch_.path()); }
    fs::path subdir(const fs::path& name) const override { return fs::path(scratch_.subdir(name.native())); }

private:
    Scratch scratch_;
};

struct ScratchPlatform {
    const char* name;
    std::function<std::unique_ptr<ScratchUnderTest>()> make;
};

template <typename Scratch>
ScratchPlatform ScratchRow(const char* name) {
    return {name, [] { return std::make_unique<ScratchOf<Scratch>>(); }};
}

inline std::string ScratchPlatformName(const ::testing::TestParamInfo<ScratchPlatform>& row) {
    return row.param.name;
}

class ScratchDirTest : public ::testing::TestWithParam<ScratchPlatform> {};

TEST_P(ScratchDirTest, IsAnEmptyFolderOfItsOwnGoneWithEverythingInIt) {
    fs::path made;
    {
        const auto scratch = GetParam().make();
        const auto other = GetParam().make();
        made = scratch->path();
        ASSERT_TRUE(fs::is_directory(made));
        EXPECT_TRUE(fs::is_empty(made));
        EXPECT_NE(other->path(), made);
        const fs::path inner = scratch->subdir(fs::path(u8"Сервис") / u8"bin");
        std::ofstream(inner / "kt17-updater") << "x";
        ASSERT_TRUE(fs::exists(inner / "kt17-updater"));
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_P(ScratchDirTest, MakesSubfoldersOfAnyDepthInsideItself) {
    const auto scratch = GetParam().make();
    const fs::path nested = scratch->subdir(fs::path(u8"Сервис") / u8"bin");
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(nested.parent_path().parent_path(), scratch->path());
    EXPECT_EQ(scratch->subdir(fs::path(u8"Сервис") / u8"bin"), nested);  // asking again is no harm
}

}  // namespace kt17::test::contract

// What kt17-updater.exe carries: the manifest (common controls version 6,
// the rights of the user who starts it, no dpi awareness) and the version
// of the project.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "device/win/utf16.h"

namespace kt17::test {
namespace {

class ProgramFile : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryExW(Utf16FromUtf8(KT17_PROGRAM_FILE).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (module != nullptr) FreeLibrary(module);
    }

    std::string resource(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(module, name, type);
        if (found == nullptr) return {};
        HGLOBAL loaded = LoadResource(module, found);
        const auto* bytes = static_cast<const char*>(LockResource(loaded));
        return std::string(bytes, SizeofResource(module, found));
    }

    HMODULE module = nullptr;
};

TEST_F(ProgramFile, CarriesTheManifestTheWindowNeeds) {
    const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);  // neither dpiAware nor dpiAwareness
}

TEST_F(ProgramFile, CarriesTheProjectVersion) {
    const std::wstring file = Utf16FromUtf8(KT17_PROGRAM_FILE);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\041904B0\\ProductVersion", &value, &length));
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), Utf16FromUtf8(KT17_PROGRAM_VERSION));
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), KT17_PROGRAM_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), KT17_PROGRAM_VERSION_MINOR);
}

}  // namespace
}  // namespace kt17::test

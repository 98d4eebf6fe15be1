// What kt17-updater.exe carries: its icon, the manifest (common controls
// version 6, the rights of the user who starts it, no dpi awareness) and the
// version of the project, described in Russian and in English.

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

// Explorer, the taskbar and the installed-programs entry show the program's
// first icon group: every size from the list's 16 pixels to the tile's 256.
TEST_F(ProgramFile, CarriesItsIconInEverySizeTheShellAsksFor) {
    ASSERT_FALSE(resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)).empty()) << "no icon group";
    for (const int size : {16, 24, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

class ProgramVersion : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring file = Utf16FromUtf8(KT17_PROGRAM_FILE);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
        ASSERT_GT(size, 0u);
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));
    }

    std::wstring text(const std::wstring& path) {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), path.c_str(), &value, &length)) return L"(none)";
        return static_cast<const wchar_t*>(value);
    }

    std::string block;
};

// Windows shows the block of the user's language: a Russian description for
// Russian desks, an English one beside it for the rest.
TEST_F(ProgramVersion, DescribesTheProgramInRussianAndInEnglish) {
    EXPECT_EQ(text(L"\\StringFileInfo\\041904B0\\FileDescription"), Utf16FromUtf8("Прошивка квирон КТ-17"));
    EXPECT_EQ(text(L"\\StringFileInfo\\040904B0\\FileDescription"), L"KT-17 Firmware Updater");
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 8u);
    const auto* pairs = static_cast<const WORD*>(value);
    EXPECT_EQ(pairs[0], 0x0419);
    EXPECT_EQ(pairs[1], 1200);
    EXPECT_EQ(pairs[2], 0x0409);
    EXPECT_EQ(pairs[3], 1200);
}

TEST_F(ProgramVersion, CarriesTheProjectVersion) {
    for (const wchar_t* language : {L"041904B0", L"040904B0"}) {
        EXPECT_EQ(text(std::wstring(L"\\StringFileInfo\\") + language + L"\\ProductVersion"),
                  Utf16FromUtf8(KT17_PROGRAM_VERSION))
            << language;
    }
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), KT17_PROGRAM_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), KT17_PROGRAM_VERSION_MINOR);
}

}  // namespace
}  // namespace kt17::test

#pragma once

#include <string>

namespace kt17::test {

// A fresh folder under the temporary folder, removed with everything in it
// when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::wstring& path() const { return path_; }
    // A subfolder (made if missing); name may hold several levels.
    std::wstring subdir(const std::wstring& name) const;

private:
    std::wstring path_;
};

// Copies a program file; false when it could not be copied.
bool CopyProgram(const std::wstring& from, const std::wstring& to);

}  // namespace kt17::test

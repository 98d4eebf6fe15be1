#pragma once

#include <string>

namespace kt17::test {

// A fresh private directory under /tmp, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Makes a subdirectory and returns its path.
    std::string subdir(const std::string& name) const;

private:
    std::string path_;
};

// Copies a file, keeping it executable.
void CopyExecutable(const std::string& from, const std::string& to);

}  // namespace kt17::test

#pragma once

#include <filesystem>
#include <string>

namespace kt17::test {

// A fresh directory under the system's temporary folder, removed with all in
// it. place() names a record directory inside it that does not exist yet.
class ScratchPlace {
public:
    ScratchPlace();
    ~ScratchPlace();
    ScratchPlace(const ScratchPlace&) = delete;
    ScratchPlace& operator=(const ScratchPlace&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string place() const { return (root_ / "kt17-updater").string(); }
    std::filesystem::path recordFile() const { return root_ / "kt17-updater" / "history.jsonl"; }

private:
    std::filesystem::path root_;
};

// The bytes of a file, or empty when there is none.
std::string FileBytes(const std::filesystem::path& file);
// Replaces a file's bytes (making its directory when missing).
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace kt17::test

/*
 * Makes a uniquely named directory for a test and deletes it when the object goes, so paths taken
 * from it must not be used after that.
 */
#include "tests/app/scratch_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kt17::test {

ScratchDir::ScratchDir() {
    std::string pattern = "/tmp/kt17-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(buffer.data()).string();
}

ScratchDir::~ScratchDir() {
    // Takes up a failure that would otherwise throw out of the destructor and end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::subdir(const std::string& name) const {
    const std::string path = file(name);
    std::filesystem::create_directories(path);
    return path;
}

void CopyExecutable(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

}  // namespace kt17::test

/*
 * Gives a test a private directory of its own and takes it away again, and reads and writes whole
 * files as byte strings. The constructor claims the directory by being the one to create it. The
 * destructor gives the owner access to the directories inside before it deletes the tree.
 */
#include "tests/record/scratch_place.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kt17::test {

ScratchPlace::ScratchPlace() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        root_ = std::filesystem::temp_directory_path() / ("kt17-record-" + std::to_string(random()));
        // False means the name is already taken, so a directory of another run is not adopted: the
        // loop draws a new number.
        if (std::filesystem::create_directory(root_)) {
            std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
            return;
        }
    }
    throw std::runtime_error("no scratch directory");
}

ScratchPlace::~ScratchPlace() {
    std::error_code ignored;
    // A test may have left the tree closed to its owner.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Access is added before increment steps into the directory, which could not be listed
        // otherwise. Links are left out because permissions would follow them to a target that may
        // lie outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(root_, ignored);
}

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace kt17::test

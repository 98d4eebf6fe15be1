/*
 * Answers questions about a hidraw node from its sysfs entry, without opening the node. Lookups
 * start from the last part of the path, so /dev/hidraw3 leads to /sys/class/hidraw/hidraw3.
 * Nothing is cached: two calls can describe different devices if the name is reused between them.
 */
#include "device/linux/hidraw_sysfs.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace kt17 {
namespace {

// The kernel caps report descriptors at this size; a longer read is not one.
constexpr std::size_t kMaxDescriptorSize = 4096;

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string hidrawSysfsDir(const std::string& devicePath) {
    return "/sys/class/hidraw/" + baseName(devicePath);
}

std::optional<std::string> hidrawPluggingIdentity(const std::string& devicePath) {
    const std::string dir = hidrawSysfsDir(devicePath);
    struct stat info {};
    // stat follows the class entry's link, so the inode is that of the hidraw directory itself.
    // Name 0003:FF4D:F524.0007 and inode 41234 give "0003:FF4D:F524.0007#41234".
    if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
    std::error_code error;
    const auto hidDevice = std::filesystem::canonical(dir + "/device", error);
    if (error) return std::nullopt;
    return hidDevice.filename().string() + "#" + std::to_string(info.st_ino);
}

std::optional<dev_t> hidrawDeviceNumber(const std::string& devicePath) {
    std::ifstream file(hidrawSysfsDir(devicePath) + "/dev");
    unsigned long long majorNumber = 0;
    unsigned long long minorNumber = 0;
    char colon = 0;
    // The text "241:3" reads as 241, a colon and 3. The range check below keeps the narrowing
    // casts from cutting a larger number down to a wrong but valid one.
    if (!(file >> majorNumber >> colon >> minorNumber) || colon != ':') return std::nullopt;
    constexpr auto kLimit = std::numeric_limits<unsigned int>::max();
    if (majorNumber > kLimit || minorNumber > kLimit) return std::nullopt;
    return makedev(static_cast<unsigned int>(majorNumber), static_cast<unsigned int>(minorNumber));
}

std::vector<std::uint8_t> hidrawReportDescriptor(const std::string& devicePath) {
    std::ifstream file(hidrawSysfsDir(devicePath) + "/device/report_descriptor", std::ios::binary);
    if (!file) return {};
    std::vector<std::uint8_t> descriptor;
    descriptor.reserve(kMaxDescriptorSize);
    char byte = 0;
    // Reads up to 4097 bytes: the one past the cap tells an oversized descriptor from one of
    // exactly 4096. get() also keeps bytes such as 0x20, which >> would skip as white space.
    while (descriptor.size() <= kMaxDescriptorSize && file.get(byte)) {
        descriptor.push_back(static_cast<std::uint8_t>(byte));
    }
    if (descriptor.size() > kMaxDescriptorSize) return {};
    return descriptor;
}

}  // namespace kt17

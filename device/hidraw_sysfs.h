#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt17 {

// What sysfs tells about a hidraw node that hidapi does not.

// The sysfs directory of a /dev/hidrawN node: /sys/class/hidraw/hidrawN.
std::string hidrawSysfsDir(const std::string& devicePath);

// Inode number of that directory (the link is followed): new each time the
// device is plugged in. Nothing when the device is gone.
std::optional<std::uint64_t> hidrawSysfsInode(const std::string& devicePath);

// The report descriptor of the HID device behind the node; empty when it
// cannot be read.
std::vector<std::uint8_t> hidrawReportDescriptor(const std::string& devicePath);

}  // namespace kt17

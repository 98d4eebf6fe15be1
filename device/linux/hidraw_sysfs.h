#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kt17 {

// What sysfs tells about a hidraw node.

// The sysfs directory of a /dev/hidrawN node: /sys/class/hidraw/hidrawN.
std::string hidrawSysfsDir(const std::string& devicePath);

// What tells one plugging-in of the device behind the node from the next:
// the name of its HID device in sysfs, whose last part is a sequence number
// the kernel counts up for every HID device it adds and never reuses, and
// the inode number of the hidraw directory, which kernfs creates afresh
// (so a hidraw node recreated under the same HID device, by a driver rebind,
// differs too). Nothing when the device is gone.
std::optional<std::string> hidrawPluggingIdentity(const std::string& devicePath);

// The device number (major, minor) sysfs gives the node's hidraw device:
// what the node itself must carry. Nothing when the device is gone.
std::optional<dev_t> hidrawDeviceNumber(const std::string& devicePath);

// The report descriptor of the HID device behind the node; empty when it
// cannot be read.
std::vector<std::uint8_t> hidrawReportDescriptor(const std::string& devicePath);

}  // namespace kt17

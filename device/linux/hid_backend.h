#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "device/program_holds.h"
#include "device/linux/hid_device.h"

struct udev;

namespace kt17 {

// The machine's hidraw devices, straight from the kernel: listed through
// libudev, opened and driven through the hidraw node's own calls.
//
// open() takes only a device that the last enumerate() listed, and checks
// the node before it opens it: it must be a character device (not a link to
// one) whose device number is the one sysfs gives the listed hidraw device.
// It is opened without following a link, what was opened must be that same
// device again, and that device must still sit below the listed HID device
// (same identity). HIDIOCGRAWINFO must then give the listed ids. A node that
// vanished, was replaced (by /dev/null, a FIFO, a link to another device or
// a file) or came to stand for another plugging-in is refused, a replaced
// one without being opened; so is a plugging-in that a handle found gone.
//
// Identity of a device is its /dev path joined with the sysfs name of its HID
// device (0003:FF4D:F524.00NN, the last part counted up by the kernel for
// every HID device it adds) and the inode number of its hidraw directory
// (created afresh by kernfs each time). The kernel reuses /dev/hidrawN, but
// not these, so a device plugged in again gets a new identity. A listed
// device whose HID device or ids cannot be read (it is leaving) is listed as
// not identified.
//
// One program per instrument: the first handle this backend opens on a
// plugging-in takes an advisory lock on the node (flock, exclusive, not
// waiting), held until the backend's last handle on it closes; its other
// handles (the input-report reader's) share it. A node another program holds
// is refused with EBUSY, and so it is by every program that opens devices
// this way, the window and kt17ctl alike.
class NativeHidBackend final : public HidBackend {
public:
    // open() with the reason for a refusal.
    struct Opened {
        std::unique_ptr<NativeHidDevice> device;
        // errno of the failed step: that of open() or the first ioctl, ENXIO
        // for a node that is not the listed device's, ENODEV for a device
        // that has gone since it was listed, EBUSY for one another program
        // holds; 0 on success.
        int error = 0;
    };

    NativeHidBackend();
    ~NativeHidBackend() override;
    NativeHidBackend(const NativeHidBackend&) = delete;
    NativeHidBackend& operator=(const NativeHidBackend&) = delete;

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override;
    OpenedDevice openTelling(const HidDeviceInfo& device) override;
    Opened openNode(const HidDeviceInfo& device);

private:
    struct UdevDeleter {
        void operator()(udev* context) const;
    };
    // What the listing said about a node, to check it against at open.
    struct ListedNode {
        std::string identity;
        dev_t number = 0;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
    };

    Opened openChecked(const std::string& path, const ListedNode& listed);
    // This program's hold on the plugging-in, taken through node if no
    // handle of this backend holds it yet; nullptr (errno set) when another
    // program has it or the lock cannot be had.
    std::shared_ptr<const void> claim(const std::string& identity, const UniqueFd& node);

    std::unique_ptr<udev, UdevDeleter> udev_;
    std::shared_ptr<DepartedDevices> departed_;
    std::mutex mutex_;  // enumerate and open may come from the UI thread and the reader's start
    std::map<std::string, ListedNode> listed_;  // by path
    ProgramHolds holds_;  // by identity
};

}  // namespace kt17

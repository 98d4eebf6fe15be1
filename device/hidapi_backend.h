#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device/hid_transport.h"

namespace kt17 {

class HidapiLibrary;

// The machine's hidraw devices through hidapi.
//
// open() takes only a path that the last enumerate() listed: hidapi's open
// crashes on a path that is not a hidraw node, so nothing else ever reaches
// it. Every opened HidDevice is its own hidapi handle, used by one thread;
// the input-report reader opens one of its own, because hidapi's per-handle
// error text is not safe against two threads failing on one handle.
//
// Identity of a device is its /dev path joined with the sysfs name of its HID
// device (0003:FF4D:F524.00NN, the last part counted up by the kernel for
// every HID device it adds) and the inode number of its hidraw directory
// (created afresh by kernfs each time). The kernel reuses /dev/hidrawN, but
// not these, so a device plugged in again gets a new identity. It is read at
// enumeration; a device whose sysfs entry is already gone by then is listed
// as not identified, and open() refuses a device whose node has meanwhile
// come to stand for another plugging-in.
class HidapiBackend final : public HidBackend {
public:
    HidapiBackend();
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override;

private:
    std::shared_ptr<HidapiLibrary> library_;
    std::mutex mutex_;  // enumerate and open may come from the UI thread and the reader's start
    std::set<std::string> enumeratedPaths_;
};

}  // namespace kt17

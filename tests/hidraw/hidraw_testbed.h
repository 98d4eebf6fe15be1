#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_peripheral.h"

namespace kt17::hidraw {

// What one emulated USB HID device looks like from sysfs and /dev.
struct EmulatedDeviceProfile {
    std::uint16_t vendorId = 0xFF4D;
    std::uint16_t productId = 0xF524;
    std::string product = "KT-17";
    std::string manufacturer = "Kviron";
    std::string serial = "000000000017";
    std::vector<std::uint8_t> reportDescriptor = instrumentReportDescriptor();

    // The instrument's: one vendor-page collection, unnumbered 24-byte
    // input, output and feature reports.
    static std::vector<std::uint8_t> instrumentReportDescriptor(std::uint8_t featureBytes = 24);

    // Another maker's keyboard, for the devices that come and go beside the
    // instrument.
    static EmulatedDeviceProfile otherKeyboard() {
        EmulatedDeviceProfile profile;
        profile.vendorId = 0x046D;
        profile.productId = 0xC077;
        profile.manufacturer = "Other";
        profile.product = "Keyboard";
        profile.serial = "OTHER0001";
        return profile;
    }
};

// A umockdev testbed holding emulated hidraw devices, served to the real
// backend and libudev through umockdev's preload library: the test binary
// must run under it (umockdev-wrapper), in a mount namespace of its own
// (tests/hidraw/own-mounts). Create the testbed before any udev monitor: a
// monitor created earlier never sees its events.
//
// Each plugged device is a usb_device / usb_interface / hid / hidraw tree
// whose /dev node is a pty of ours, mounted at the node's place (so poll and
// the time-outs of the backend's read work, and the node is a character
// device, not a link to one) with its ioctls answered on umockdev's worker thread the way
// the kernel's usbhid answers them, feature reports going to the device's
// SimPeripheral. Input reports are queued by the test and read the way
// hidraw hands them out: the node polls readable while one is waiting, and
// each read() takes exactly one.
class HidrawTestbed {
public:
    HidrawTestbed();
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed&) = delete;
    HidrawTestbed& operator=(const HidrawTestbed&) = delete;

    // Plugs a device in (sysfs tree, node, "add" uevents) on the lowest free
    // hidraw number, as the kernel picks it; returns that number. The
    // peripheral must outlive the testbed.
    int plug(sim::SimPeripheral& peripheral, const EmulatedDeviceProfile& profile = {});

    // "remove" uevents children first, then the tree goes; handles still
    // open on the node fail with ENODEV from then on and see a hang-up.
    void unplug(int hidrawNumber);
    // The same in the kernel's two steps, which a loaded machine can hold
    // apart: the device stops answering and every "remove" uevent goes out
    // (announceUnplug), and only later does the tree leave sysfs and /dev
    // (finishUnplug). Either may be called from a thread of the test's while
    // the tool runs; nothing else of the testbed may be touched meanwhile.
    void announceUnplug(int hidrawNumber);
    void finishUnplug(int hidrawNumber);

    // What stands at the device's /dev path instead of its node, the sysfs
    // tree staying as it is: nothing, a link to /dev/null, a FIFO, a link to
    // another plugged device's node, a regular file, a link to a file that
    // plays some other device. Ioctls on whatever is opened there still
    // reach this device's handler, as umockdev routes them by path, so
    // ioctls() tells whether the tool dared one. Returns what a link points
    // to (empty for the others), for a test to watch.
    //
    // Under umockdev, stat and lstat show whatever file stands at a node's
    // path, or a link to anything below /dev, as that node's character
    // device with the node's number; only a link elsewhere shows as a link.
    enum class NodeStandIn { Nothing, DevNull, Fifo, OtherNode, RegularFile, LinkToAFile };
    std::string replaceNode(int hidrawNumber, NodeStandIn standIn, int otherHidrawNumber = -1);

    // The next count feature transfers (set or get) on that device fail
    // with the given errno (EIO, EPIPE, ENODEV, ...).
    void failNextTransfers(int hidrawNumber, int error, int count = 1);
    // The next count ioctls of any kind (HIDIOCGRAWINFO included) fail so.
    void failNextIoctls(int hidrawNumber, int error, int count = 1);

    // The device sends an input report: it waits on the node until a read()
    // takes it whole (a shorter read gets its first bytes, the rest is lost,
    // as with hidraw).
    void queueInputReport(int hidrawNumber, std::vector<std::uint8_t> report);
    // Input reports queued and not yet read.
    int pendingInputReports(int hidrawNumber) const;

    // Feature transfers the device has answered (failed ones included).
    int transfers(int hidrawNumber) const;
    // Those of them failed by failNextTransfers.
    int injectedFailures(int hidrawNumber) const;
    // Every ioctl that reached the device's handler, of whatever kind.
    int ioctls(int hidrawNumber) const;

    static std::string devnode(int hidrawNumber);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kt17::hidraw

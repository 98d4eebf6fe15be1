#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kt17 {

// One HID device as an enumeration lists it.
struct HidDeviceInfo {
    std::string path;       // what HidBackend::open takes (a /dev/hidrawN node on Linux)
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Distinguishes one plugging-in of a device from the next: the kernel
    // reuses /dev/hidrawN, so a device plugged in again must not look like the
    // one that went. Equal identity means the same plugged-in device.
    std::string identity;
    // False when the device is listed but could not be identified (its ids
    // could not be read); the controller reports it as a create error.
    bool identified = true;

    friend bool operator==(const HidDeviceInfo&, const HidDeviceInfo&) = default;
};

// An open HID device. Every call is synchronous. One handle is used by one
// thread at a time; the input-report reader opens a handle of its own.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Feature report length in bytes including the report id byte, from the
    // device's report descriptor; 0 when unknown.
    virtual int featureReportLength() = 0;

    // report[0] is the report id. Returns false on any failure.
    virtual bool setFeature(std::span<const std::uint8_t> report) = 0;

    // report[0] holds the report id asked for. On success returns the number
    // of bytes written into report, report id included (never more than
    // report.size()); on failure returns -1 and report is unspecified.
    virtual int getFeature(std::span<std::uint8_t> report) = 0;

    // Waits up to timeoutMs for one input report. Returns its length (>0),
    // 0 on time-out, -1 on error (device gone).
    virtual int readInput(std::span<std::uint8_t> report, int timeoutMs) = 0;

    // True once a call has found the device gone for good (not a passing
    // fault): every later call fails at once, and the backend lists this
    // plugging-in no more.
    virtual bool gone() const { return false; }

    // Asks the device itself, with one cheap call, whether it is still
    // there; false once it is gone. A device that cannot tell says true.
    virtual bool stillThere() { return !gone(); }
};

// Why an open gave no device.
enum class OpenFailure {
    None,         // opened
    Busy,         // another program has the device (one program per instrument)
    Unavailable,  // gone, not the listed device, or no access
};

struct OpenedDevice {
    std::unique_ptr<HidDevice> device;  // nullptr when failure is not None
    OpenFailure failure = OpenFailure::None;
};

// The machine's HID devices: list them, open one.
//
// A device talks to one program at a time: an opener takes the device for
// its program right after opening it, and a device another program has
// taken is refused (Busy). Handles opened through one backend belong to one
// program and never keep each other out.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual std::vector<HidDeviceInfo> enumerate() = 0;
    // Opens a device that enumerate() listed; nullptr when it cannot be opened.
    virtual std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) = 0;
    // As open(), and says why it failed.
    virtual OpenedDevice openTelling(const HidDeviceInfo& device) {
        OpenedDevice opened;
        opened.device = open(device);
        if (!opened.device) opened.failure = OpenFailure::Unavailable;
        return opened;
    }
};

}  // namespace kt17

#pragma once

#include <linux/uhid.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kt17::kernel {

// What the kernel is told about the device when it is created.
struct UhidProfile {
    std::string name;
    std::string phys;
    std::string uniq;
    std::uint16_t bus = 0;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t version = 0;
    std::vector<std::uint8_t> reportDescriptor;
};

// One handle on /dev/uhid: through it a program is a HID device that the
// kernel's hid core (and so hidraw) serves like any other. At most one
// device lives on the handle at a time; closing the handle removes it.
class UhidDevice {
public:
    UhidDevice();  // opens /dev/uhid; throws when that fails
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    int fd() const { return fd_; }
    bool created() const { return created_; }

    // The device appears (the kernel adds it asynchronously) / goes: open
    // hidraw handles fail from then on, and a request the kernel is still
    // waiting on fails with EIO.
    void create(const UhidProfile& profile);
    void destroy();

    // The next event the kernel has for us; nothing when none is waiting.
    std::optional<uhid_event> read();

    // Answers to the kernel's GET_REPORT and SET_REPORT requests. A non-zero
    // error (an errno value) fails the transfer.
    void replyGet(std::uint32_t id, std::uint16_t error, std::span<const std::uint8_t> data);
    void replySet(std::uint32_t id, std::uint16_t error);

private:
    void write(const uhid_event& event);

    int fd_ = -1;
    bool created_ = false;
};

}  // namespace kt17::kernel

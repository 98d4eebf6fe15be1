/*
 * Presents a program to the kernel as a HID device by exchanging whole uhid_event structures over
 * /dev/uhid. create() announces the device, read() then yields the kernel's requests one at a
 * time, and replyGet() and replySet() answer them under the request's id. The created_ flag
 * follows the announcements that went through: a second create() throws, and a repeated destroy()
 * does nothing.
 */
#include "tests/kernel/uhid_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kt17::kernel {
namespace {

template <std::size_t N>
void copyText(std::uint8_t (&field)[N], const std::string& text) {
    // One byte is kept for the terminator, so longer text is cut: "abcdef" in a field of 4 becomes
    // "abc".
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = 0;
}

// Takes errno as it stands, so call it before anything else can change it.
std::system_error lastError(const char* what) { return {errno, std::generic_category(), what}; }

}  // namespace

// Non-blocking, so that read() can return nothing instead of waiting on an empty queue.
UhidDevice::UhidDevice() : fd_(::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK)) {
    if (fd_ < 0) throw lastError("/dev/uhid");
}

// Bypasses write(), which throws: an exception leaving a destructor would end the program.
UhidDevice::~UhidDevice() {
    if (created_) {
        uhid_event event{};
        event.type = UHID_DESTROY;
        (void)::write(fd_, &event, sizeof event);
    }
    ::close(fd_);
}

void UhidDevice::write(const uhid_event& event) {
    const ssize_t written = ::write(fd_, &event, sizeof event);
    if (written < 0) throw lastError("write to /dev/uhid");
    if (static_cast<std::size_t>(written) != sizeof event) throw std::runtime_error("short write to /dev/uhid");
}

void UhidDevice::create(const UhidProfile& profile) {
    if (created_) throw std::logic_error("the device exists already");
    // Keeps the copy below inside rd_data and the length within the 16 bits of rd_size.
    if (profile.reportDescriptor.size() > HID_MAX_DESCRIPTOR_SIZE) throw std::invalid_argument("report descriptor too long");
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& request = event.u.create2;
    copyText(request.name, profile.name);
    copyText(request.phys, profile.phys);
    copyText(request.uniq, profile.uniq);
    request.rd_size = static_cast<std::uint16_t>(profile.reportDescriptor.size());
    request.bus = profile.bus;
    request.vendor = profile.vendor;
    request.product = profile.product;
    request.version = profile.version;
    std::copy(profile.reportDescriptor.begin(), profile.reportDescriptor.end(), request.rd_data);
    write(event);
    // Set only once the write went through, so a failed create() can be tried again.
    created_ = true;
}

void UhidDevice::destroy() {
    if (!created_) return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    write(event);
    created_ = false;
}

std::optional<uhid_event> UhidDevice::read() {
    uhid_event event{};
    const ssize_t got = ::read(fd_, &event, sizeof event);
    if (got < 0) {
        // A call interrupted by a signal also counts as no event; the caller asks again later.
        if (errno == EAGAIN || errno == EINTR) return std::nullopt;
        throw lastError("read from /dev/uhid");
    }
    if (got == 0) return std::nullopt;
    return event;
}

void UhidDevice::replyGet(std::uint32_t id, std::uint16_t error, std::span<const std::uint8_t> data) {
    uhid_event event{};
    event.type = UHID_GET_REPORT_REPLY;
    uhid_get_report_reply_req& reply = event.u.get_report_reply;
    reply.id = id;
    reply.err = error;
    // Data beyond UHID_DATA_MAX bytes is dropped, so the copy stays inside reply.data.
    const std::size_t length = std::min<std::size_t>(data.size(), UHID_DATA_MAX);
    reply.size = static_cast<std::uint16_t>(length);
    std::copy_n(data.begin(), length, reply.data);
    write(event);
}

void UhidDevice::replySet(std::uint32_t id, std::uint16_t error) {
    uhid_event event{};
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = id;
    event.u.set_report_reply.err = error;
    write(event);
}

}  // namespace kt17::kernel

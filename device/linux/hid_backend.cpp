#include "device/linux/hid_backend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "device/linux/hidraw_sysfs.h"
#include "device/linux/report_descriptor.h"

namespace kt17 {
namespace {

struct EnumerationDeleter {
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
};
struct DeviceDeleter {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

struct HidIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// One hexadecimal field of HID_ID, all of it, no sign, at most 8 digits.
std::optional<std::uint32_t> hexField(std::string_view field) {
    if (field.empty() || field.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// The kernel writes HID_ID as bus:vendor:product, "0003:0000FF4D:0000F524".
std::optional<HidIds> parseHidId(std::string_view text) {
    const auto first = text.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto bus = hexField(text.substr(0, first));
    const auto vendor = hexField(text.substr(first + 1, second - first - 1));
    const auto product = hexField(text.substr(second + 1));
    if (!bus || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) return std::nullopt;
    return HidIds{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product)};
}

std::optional<HidIds> hidParentIds(udev_device* hidraw) {
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (hid == nullptr) return std::nullopt;
    const char* hidId = udev_device_get_property_value(hid, "HID_ID");
    if (hidId == nullptr) return std::nullopt;
    return parseHidId(hidId);
}

// A character device with the listed device number: a node of the listed
// hidraw device, not a link, a file or another device's node.
bool isListedNode(const struct stat& status, dev_t listedNumber) {
    return S_ISCHR(status.st_mode) && status.st_rdev == listedNumber;
}

std::optional<std::string> currentIdentity(const std::string& path) {
    const auto plugging = hidrawPluggingIdentity(path);
    if (!plugging) return std::nullopt;
    return path + "#" + *plugging;
}

}  // namespace

void NativeHidBackend::UdevDeleter::operator()(udev* context) const { udev_unref(context); }

// A failed udev_new leaves every enumeration empty.
NativeHidBackend::NativeHidBackend() : udev_(udev_new()), departed_(std::make_shared<DepartedDevices>()) {}

NativeHidBackend::~NativeHidBackend() = default;

std::vector<HidDeviceInfo> NativeHidBackend::enumerate() {
    const std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> devices;
    std::map<std::string, ListedNode> listed;
    std::set<std::string> paths;
    std::set<std::string> identities;
    const std::unique_ptr<udev_enumerate, EnumerationDeleter> enumeration(
        udev_ ? udev_enumerate_new(udev_.get()) : nullptr);
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0) {
        listed_.clear();
        return devices;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        const std::unique_ptr<udev_device, DeviceDeleter> hidraw(
            udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
        if (!hidraw) continue;
        const char* devnode = udev_device_get_devnode(hidraw.get());
        if (devnode == nullptr || !paths.insert(devnode).second) continue;
        HidDeviceInfo info;
        info.path = devnode;
        const auto ids = hidParentIds(hidraw.get());
        const auto identity = currentIdentity(info.path);
        const dev_t number = udev_device_get_devnum(hidraw.get());
        info.identified = ids && identity && number != 0;
        info.identity = identity.value_or(info.path);
        if (info.identified) {
            identities.insert(info.identity);
            // A plugging-in found gone is not listed, even while its sysfs
            // entry lingers: the scan then reports it removed.
            if (departed_->contains(info.identity)) continue;
            info.vendorId = ids->vendorId;
            info.productId = ids->productId;
            listed[info.path] = ListedNode{info.identity, number, info.vendorId, info.productId};
        }
        devices.push_back(std::move(info));
    }
    departed_->keepOnly(identities);
    listed_ = std::move(listed);
    return devices;
}

std::unique_ptr<HidDevice> NativeHidBackend::open(const HidDeviceInfo& device) {
    return openNode(device).device;
}

OpenedDevice NativeHidBackend::openTelling(const HidDeviceInfo& device) {
    Opened opened = openNode(device);
    if (opened.device) return {std::move(opened.device), OpenFailure::None};
    return {nullptr, opened.error == EBUSY ? OpenFailure::Busy : OpenFailure::Unavailable};
}

std::shared_ptr<const void> NativeHidBackend::claim(const std::string& identity, const UniqueFd& node) {
    return holds_.hold(identity, [&node]() -> std::shared_ptr<const void> {
        if (::flock(node.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) errno = EBUSY;
            return nullptr;
        }
        // The lock belongs to the node's open file description: a duplicate
        // of the descriptor keeps it after this handle closes, while the
        // backend's other handles on the device are open.
        auto held = std::make_shared<const UniqueFd>(::fcntl(node.get(), F_DUPFD_CLOEXEC, 0));
        if (!held->valid()) return nullptr;
        return held;
    });
}

NativeHidBackend::Opened NativeHidBackend::openNode(const HidDeviceInfo& device) {
    const std::lock_guard lock(mutex_);
    const auto found = listed_.find(device.path);
    if (found == listed_.end() || found->second.identity != device.identity) return {nullptr, ENXIO};
    return openChecked(device.path, found->second);
}

NativeHidBackend::Opened NativeHidBackend::openChecked(const std::string& path, const ListedNode& listed) {
    const auto failed = [&](int error) {
        if (error == ENODEV) departed_->add(listed.identity);
        return Opened{nullptr, error};
    };
    if (departed_->contains(listed.identity)) return {nullptr, ENODEV};
    // The node may have gone and come back as another device since it was listed.
    if (currentIdentity(path) != listed.identity || hidrawDeviceNumber(path) != listed.number) {
        return failed(ENODEV);
    }
    // Looked at before it is opened: opening a device has effects of its
    // own (a terminal, a watchdog), so whatever else stands at the path is
    // never opened, not even through a link.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return failed(errno);
    if (!isListedNode(status, listed.number)) return failed(ENXIO);
    UniqueFd node(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    // A link put in the node's place since the look is not the listed node.
    if (!node.valid()) return failed(errno == ELOOP ? ENXIO : errno);
    // And what was opened is what was looked at.
    if (::fstat(node.get(), &status) != 0) return failed(errno);
    if (!isListedNode(status, listed.number)) return failed(ENXIO);
    std::shared_ptr<const void> claimed = claim(listed.identity, node);
    if (!claimed) return failed(errno);
    // Opened, and still the listed plugging-in: the kernel reuses the minor
    // number, so the node alone cannot tell.
    if (currentIdentity(path) != listed.identity) return failed(ENODEV);
    hidraw_devinfo info{};
    if (::ioctl(node.get(), HIDIOCGRAWINFO, &info) < 0) return failed(errno);
    if (static_cast<std::uint16_t>(info.vendor) != listed.vendorId ||
        static_cast<std::uint16_t>(info.product) != listed.productId) {
        return failed(ENXIO);
    }
    const int featureLength = featureReportByteLength(hidrawReportDescriptor(path));
    return {std::make_unique<NativeHidDevice>(std::move(node), featureLength, listed.identity, departed_,
                                           std::move(claimed)),
            0};
}

}  // namespace kt17

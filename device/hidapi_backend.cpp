#include "device/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "device/hidraw_sysfs.h"
#include "device/report_descriptor.h"

namespace kt17 {

// hid_init/hid_exit for as long as a backend or any device it opened lives.
// hidapi's library state is process-wide, so every backend shares one owner.
class HidapiLibrary {
public:
    static std::shared_ptr<HidapiLibrary> acquire() {
        static std::mutex mutex;
        static std::weak_ptr<HidapiLibrary> current;
        const std::lock_guard lock(mutex);
        auto library = current.lock();
        if (!library) {
            library = std::shared_ptr<HidapiLibrary>(new HidapiLibrary);
            current = library;
        }
        return library;
    }
    ~HidapiLibrary() { hid_exit(); }
    HidapiLibrary(const HidapiLibrary&) = delete;
    HidapiLibrary& operator=(const HidapiLibrary&) = delete;

private:
    // A failed hid_init leaves every later call failing, which the callers
    // meet as an empty enumeration and unopenable devices.
    HidapiLibrary() { hid_init(); }
};

namespace {

struct HandleCloser {
    void operator()(hid_device* handle) const { hid_close(handle); }
};
// Closed before the library reference goes (members go in reverse order).
using Handle = std::unique_ptr<hid_device, HandleCloser>;

class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(std::shared_ptr<HidapiLibrary> library, Handle handle, int featureLength)
        : library_(std::move(library)), handle_(std::move(handle)), featureLength_(featureLength) {}

    // Read from the descriptor once at open: it cannot change while the
    // device stays plugged in, and the exchange asks before every transfer.
    int featureReportLength() override { return featureLength_; }

    bool setFeature(std::span<const std::uint8_t> report) override {
        if (report.empty()) return false;
        const int sent = hid_send_feature_report(handle_.get(), report.data(), report.size());
        return sent >= 0 && static_cast<std::size_t>(sent) == report.size();
    }

    int getFeature(std::span<std::uint8_t> report) override {
        if (report.empty()) return -1;
        // The HID layer writes at most report.size() bytes (it truncates a
        // longer report) and counts the report id byte in what it returns.
        const int received = hid_get_feature_report(handle_.get(), report.data(), report.size());
        if (received <= 0) return -1;
        return static_cast<int>(std::min(static_cast<std::size_t>(received), report.size()));
    }

    int readInput(std::span<std::uint8_t> report, int timeoutMs) override {
        if (report.empty()) return -1;
        const int received = hid_read_timeout(handle_.get(), report.data(), report.size(), timeoutMs);
        if (received < 0) return -1;
        return static_cast<int>(std::min(static_cast<std::size_t>(received), report.size()));
    }

private:
    std::shared_ptr<HidapiLibrary> library_;
    Handle handle_;
    int featureLength_;
};

// hid_enumerate's list, freed however the caller leaves.
struct DeviceInfoListDeleter {
    void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};
using DeviceInfoList = std::unique_ptr<hid_device_info, DeviceInfoListDeleter>;

std::optional<std::string> currentIdentity(const std::string& path) {
    const auto plugging = hidrawPluggingIdentity(path);
    if (!plugging) return std::nullopt;
    return path + "#" + *plugging;
}

}  // namespace

HidapiBackend::HidapiBackend() : library_(HidapiLibrary::acquire()) {}

HidapiBackend::~HidapiBackend() = default;

std::vector<HidDeviceInfo> HidapiBackend::enumerate() {
    const std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> devices;
    std::set<std::string> paths;
    const DeviceInfoList list(hid_enumerate(0, 0));
    for (const hid_device_info* entry = list.get(); entry != nullptr; entry = entry->next) {
        if (entry->path == nullptr) continue;
        // hidapi lists a device once per top-level collection: keep one entry per node.
        if (!paths.insert(entry->path).second) continue;
        HidDeviceInfo info;
        info.path = entry->path;
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        const auto identity = currentIdentity(info.path);
        info.identity = identity.value_or(info.path);
        info.identified = identity.has_value();
        devices.push_back(std::move(info));
    }
    enumeratedPaths_ = std::move(paths);
    return devices;
}

std::unique_ptr<HidDevice> HidapiBackend::open(const HidDeviceInfo& device) {
    const std::lock_guard lock(mutex_);
    if (!enumeratedPaths_.contains(device.path)) return nullptr;
    // The node may have gone and come back as another device since it was listed.
    if (currentIdentity(device.path) != device.identity) return nullptr;
    const int featureLength = featureReportByteLength(hidrawReportDescriptor(device.path));
    Handle handle(hid_open_path(device.path.c_str()));
    if (!handle) return nullptr;
    return std::make_unique<HidapiDevice>(library_, std::move(handle), featureLength);
}

}  // namespace kt17

/*
 * Lists the HID interfaces Windows reports as present and opens one of them as a device with a
 * feature handle and an input handle. An enumeration asks SetupAPI for the paths, matches each
 * against the record kept from the previous one and replaces that record, so an open depends on an
 * enumeration having come first. Opening compares the caller's identity with the record, opens
 * both handles, takes the program's mark and then asks the witness again. The record and the
 * plugging counter are shared, so the public calls that use them hold one mutex, and the private
 * helpers rely on it being held.
 */
#include "device/win/hid_backend.h"

#include <setupapi.h>
#include "device/win/hid_api.h"

#include <cstddef>
#include <cwctype>
#include <utility>

#include "device/discovery.h"
#include "device/win/hid_device.h"
#include "device/win/utf16.h"

namespace kt17 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct DeviceInfoSetCloser {
    void operator()(void* set) const { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = std::unique_ptr<void, DeviceInfoSetCloser>;

struct PreparsedDataFreer {
    void operator()(_HIDP_PREPARSED_DATA* data) const { ::HidD_FreePreparsedData(data); }
};
using PreparsedData = std::unique_ptr<_HIDP_PREPARSED_DATA, PreparsedDataFreer>;

// The interface paths of the present HID interfaces, in the system's order.
std::vector<std::wstring> PresentInterfacePaths() {
    std::vector<std::wstring> paths;
    GUID hidClass{};
    ::HidD_GetHidGuid(&hidClass);
    HDEVINFO raw = ::SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Failure is INVALID_HANDLE_VALUE, not null, so it is ruled out before the unique_ptr takes
    // the set: the closer would run on it otherwise.
    if (raw == INVALID_HANDLE_VALUE) return paths;
    const DeviceInfoSet set(raw);

    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        if (!::SetupDiEnumDeviceInterfaces(raw, nullptr, &hidClass, index, &entry)) break;
        // The first call passes no buffer and is expected to fail; only the size it leaves in
        // required counts, which stays 0 if it gave none.
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailW(raw, &entry, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        // The detail is a header followed by the path; aligned storage for both.
        std::vector<std::max_align_t> storage(required / sizeof(std::max_align_t) + 1);
        // The division rounds down and the extra element covers the remainder: with 16-byte
        // elements, 200 bytes give 12 + 1 elements, 208 bytes.
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // The size of the fixed structure, not of the buffer: the call refuses any other value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!::SetupDiGetDeviceInterfaceDetailW(raw, &entry, detail, required, nullptr, nullptr)) continue;
        paths.emplace_back(detail->DevicePath);
    }
    return paths;
}

KernelHandle OpenInterface(const std::wstring& path, DWORD access, DWORD flags) {
    return KernelHandle(::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

// A failed query leaves the lengths at their defaults, and the open goes on with them.
NativeHidDevice::Lengths ReportLengths(HANDLE device) {
    NativeHidDevice::Lengths lengths;
    PHIDP_PREPARSED_DATA raw = nullptr;
    if (!::HidD_GetPreparsedData(device, &raw)) return lengths;
    const PreparsedData data(raw);
    HIDP_CAPS caps{};
    if (::HidP_GetCaps(raw, &caps) != HIDP_STATUS_SUCCESS) return lengths;
    lengths.feature = caps.FeatureReportByteLength;
    lengths.input = caps.InputReportByteLength;
    return lengths;
}

// The witness still stands for a present device: queries on it succeed.
bool Answers(const KernelHandle& witness, HIDD_ATTRIBUTES& attributes) {
    attributes = {};
    attributes.Size = sizeof attributes;
    return witness && ::HidD_GetAttributes(witness.get(), &attributes);
}

// Path P with number 3 gives "P#3"; an interface not watched gives "P#0".
std::string IdentityOf(const std::string& path, std::uint64_t plugging) {
    return path + "#" + std::to_string(plugging);
}

}  // namespace

NativeHidBackend::NativeHidBackend() : NativeHidBackend(Ids{Discovery::kVendorId, Discovery::kProductId}) {}
NativeHidBackend::NativeHidBackend(Ids watched) : watched_(watched) {}
NativeHidBackend::~NativeHidBackend() = default;

// On false the old record is unchanged, but enumerate() then leaves it out of the new list, so its
// witness closes and a watched device that answers later gets a fresh number.
bool NativeHidBackend::refresh(const std::wstring& path, Plugging& plugging) {
    HIDD_ATTRIBUTES attributes{};
    if (plugging.identified && plugging.number == 0) return true;  // not watched: its path names its ids
    if (Answers(plugging.witness, attributes)) return true;
    KernelHandle query = OpenInterface(path, 0, 0);
    if (!Answers(query, attributes)) return false;
    plugging = Plugging{};
    plugging.identified = true;
    plugging.vendorId = attributes.VendorID;
    plugging.productId = attributes.ProductID;
    if (attributes.VendorID == watched_.vendorId && attributes.ProductID == watched_.productId) {
        plugging.witness = std::move(query);
        // Incremented before use, so the first watched plugging-in is 1 and 0 stays free for
        // interfaces not watched. Numbers are not reused during the backend's life.
        plugging.number = ++pluggingsSeen_;
    }
    return true;  // a query handle on another device closes here
}

std::vector<HidDeviceInfo> NativeHidBackend::enumerate() {
    const std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> devices;
    std::map<std::string, Plugging> listed;
    for (const std::wstring& widePath : PresentInterfacePaths()) {
        HidDeviceInfo info;
        info.path = Utf8FromUtf16(widePath);
        if (info.path.empty() || listed.contains(info.path)) continue;
        Plugging plugging;
        // Moving empties the witness in the old list, which must not be consulted again until the
        // new list replaces it below; the lock keeps an open from seeing it in between.
        if (auto known = listed_.find(info.path); known != listed_.end()) plugging = std::move(known->second);
        if (refresh(widePath, plugging)) {
            info.vendorId = plugging.vendorId;
            info.productId = plugging.productId;
            info.identity = IdentityOf(info.path, plugging.number);
            listed.emplace(info.path, std::move(plugging));
        } else {
            // Reported but not recorded, so openTelling() refuses it as unavailable. The bare path
            // differs from a numbered identity, so a device identified at a later enumeration
            // shows up as a change.
            info.identity = info.path;
            info.identified = false;
        }
        devices.push_back(std::move(info));
    }
    // Witnesses of interfaces no longer listed close here.
    listed_ = std::move(listed);
    return devices;
}

std::vector<std::string> NativeHidBackend::witnessedPaths() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, plugging] : listed_)
        if (plugging.witness) paths.push_back(path);
    return paths;
}

std::unique_ptr<HidDevice> NativeHidBackend::open(const HidDeviceInfo& device) {
    return openTelling(device).device;
}

OpenedDevice NativeHidBackend::openTelling(const HidDeviceInfo& device) {
    const std::lock_guard lock(mutex_);
    const auto unavailable = [] { return OpenedDevice{nullptr, OpenFailure::Unavailable}; };
    const auto known = listed_.find(device.path);
    // An info from an older enumeration fails here: "P#1" is refused once the path is recorded
    // with number 2.
    if (known == listed_.end() || IdentityOf(device.path, known->second.number) != device.identity) {
        return unavailable();
    }
    const std::wstring path = Utf16FromUtf8(device.path);
    KernelHandle features = OpenInterface(path, GENERIC_READ | GENERIC_WRITE, 0);
    // A separate handle because overlapped mode is fixed when a file is opened: calls on the first
    // handle block until done, while a read on this one can stay pending.
    KernelHandle input = OpenInterface(path, GENERIC_READ, FILE_FLAG_OVERLAPPED);
    if (!features || !input) return unavailable();
    bool busy = false;
    std::shared_ptr<const void> claimed = claim(path, busy);
    if (!claimed) return {nullptr, busy ? OpenFailure::Busy : OpenFailure::Unavailable};
    // Opened first, checked after: if the witness still answers now, the
    // path stood for the same plugging-in all along, so both handles did too.
    // A device not watched has no plugging-in to check.
    HIDD_ATTRIBUTES attributes{};
    if (known->second.number != 0 && !Answers(known->second.witness, attributes)) return unavailable();
    const NativeHidDevice::Lengths lengths = ReportLengths(features.get());
    return {std::make_unique<NativeHidDevice>(std::move(features), std::move(input), lengths, std::move(claimed)),
            OpenFailure::None};
}

// The map in holds_ keeps only a weak pointer, so the opened device owns the mark, and a refused
// open drops it on return. busy is written only when the name exists already; the caller sets it
// to false first.
std::shared_ptr<const void> NativeHidBackend::claim(const std::wstring& path, bool& busy) {
    // By path, as the name goes: a plugging-in that follows one this program
    // still holds under the same path is this program's too.
    return holds_.hold(Utf8FromUtf16(path), [&]() -> std::shared_ptr<const void> {
        // Object names take no backslash past the namespace's; the path's
        // case is the system's whim.
        std::wstring name = L"Local\\kt17-instrument-";
        for (wchar_t c : path) name.push_back(c == L'\\' ? L'/' : static_cast<wchar_t>(::towlower(c)));
        // Leaves 259 characters and room for the terminator; the prefix takes 22 of them, so up to
        // 237 characters of the path count.
        if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
        KernelHandle mark(::CreateMutexW(nullptr, FALSE, name.c_str()));
        // Read before another system call can overwrite it. CreateMutexW returns a valid handle
        // for an existing name too, so only this code tells a new mark from another program's.
        const DWORD error = ::GetLastError();
        if (!mark) return nullptr;
        if (error == ERROR_ALREADY_EXISTS) {
            busy = true;
            return nullptr;
        }
        return std::make_shared<const KernelHandle>(std::move(mark));
    });
}

}  // namespace kt17

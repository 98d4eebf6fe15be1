#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_transport.h"
#include "device/program_holds.h"
#include "device/win/kernel_handle.h"

namespace kt17 {

// The machine's HID interfaces through SetupAPI and hid.dll.
//
// Identity of a device is its interface path joined with a plugging number.
// The path alone is the same each time a device is plugged into the same
// port, so it cannot tell one plugging-in from the next, and the device
// instance is no help either (it is named after the port or the serial
// number). What does change is the device object behind the path: a handle
// opened on a device stays tied to that plugging-in and fails every call
// once it has gone, even after the same device is back under the same path.
// So the backend keeps one query-only handle (no read or write access: it
// blocks nobody) on every listed interface of the devices it watches, the
// instrument's ids; at the next enumeration a path whose handle still
// answers is the same plugging-in, and a path whose handle has died, or that
// is new, gets the next plugging number. This needs no notification to have
// been seen: a device pulled and put back between two enumerations still
// gets a new identity. Other interfaces (keyboards, mice) are opened once,
// for their ids, and then known by their path alone, which names their ids.
//
// open() takes only a device of the last enumeration and refuses one whose
// path has meanwhile come to stand for another plugging-in.
//
// One program per instrument: the first handle this backend opens on a
// plugging-in creates a named mutex for the interface path in the session's
// Local\ namespace, kept until the backend's last handle on it closes (its
// other handles, the input-report reader's, share it). Where the name exists
// already another program has the device, and the open is refused as busy.
// The mutex is never waited on or owned: its existence is the mark, so it
// belongs to no thread. Share modes cannot do this: every handle shares
// read and write, the witnesses and the reader's included.
class NativeHidBackend final : public HidBackend {
public:
    struct Ids {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
    };

    // Watches the instrument's interfaces.
    NativeHidBackend();
    // Watches the interfaces of a device with these ids.
    explicit NativeHidBackend(Ids watched);
    ~NativeHidBackend() override;
    NativeHidBackend(const NativeHidBackend&) = delete;
    NativeHidBackend& operator=(const NativeHidBackend&) = delete;

    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<HidDevice> open(const HidDeviceInfo& device) override;
    OpenedDevice openTelling(const HidDeviceInfo& device) override;

    // The interfaces of the last enumeration that a query-only handle is kept
    // open on.
    std::vector<std::string> witnessedPaths();

private:
    struct Plugging {
        KernelHandle witness;  // query-only handle on a watched device as it was found
        std::uint64_t number = 0;  // 0: not watched, known by its path
        bool identified = false;
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
    };

    // The interface's plugging as known, or a new one; nothing when the
    // device cannot be opened for queries or identified.
    bool refresh(const std::wstring& path, Plugging& plugging);
    // This program's mark on the device, made if no handle of this backend
    // holds it yet; nullptr when another program has it (busy set) or the
    // mark cannot be made.
    std::shared_ptr<const void> claim(const std::wstring& path, bool& busy);

    const Ids watched_;
    std::mutex mutex_;  // enumerate and open may come from the UI thread and a reader's start
    std::map<std::string, Plugging> listed_;  // by interface path (UTF-8), as last listed
    std::uint64_t pluggingsSeen_ = 0;
    ProgramHolds holds_;  // by interface path
};

}  // namespace kt17

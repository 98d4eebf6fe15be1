#include "tests/hidraw/hidraw_testbed.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <umockdev.h>

#include "sim/instrument_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>

namespace kt17::hidraw {
namespace {

// The largest report the kernel's hidraw layer takes in one transfer.
constexpr std::size_t kMaxHidBuffer = 16384;

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char digits[3];
    for (const auto byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::string hex4(std::uint16_t value) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", value);
    return digits;
}

// A block of client memory umockdev fetched for us; written back when the
// ioctl completes.
class ClientMemory {
public:
    ClientMemory(UMockdevIoctlClient* client, std::size_t size) {
        GError* error = nullptr;
        data_ = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, &error);
        if (error != nullptr) g_error_free(error);
    }
    ~ClientMemory() {
        if (data_ != nullptr) umockdev_ioctl_data_unref(data_);
    }
    ClientMemory(const ClientMemory&) = delete;
    ClientMemory& operator=(const ClientMemory&) = delete;

    bool valid() const { return data_ != nullptr; }
    std::span<std::uint8_t> bytes() const {
        return {data_->data, static_cast<std::size_t>(data_->data_len)};
    }

private:
    UMockdevIoctlData* data_ = nullptr;
};

}  // namespace

// One plugging-in of one device. Lives until the testbed goes, because
// handles opened on it keep reaching its handler after the unplug.
struct PluggedDevice {
    int number = 0;
    EmulatedDeviceProfile profile;
    sim::SimPeripheral* peripheral = nullptr;
    std::vector<std::string> syspaths;  // parents first
    UMockdevIoctlBase* handler = nullptr;
    int ptyMaster = -1;
    // Our own end on the node's side of the pty. One byte stands in the pty
    // for every queued input report, so the client's poll says readable
    // exactly while one is waiting; a read takes its byte back through here.
    int ptyPeer = -1;
    std::string ptyPath;

    mutable std::mutex mutex;  // the handler runs on umockdev's worker thread
    bool present = true;
    int failErrno = 0;
    int failCount = 0;
    int ioctlFailErrno = 0;
    int ioctlFailCount = 0;
    int transfers = 0;
    int injectedFailures = 0;
    int ioctls = 0;
    std::deque<std::vector<std::uint8_t>> inputReports;

    ~PluggedDevice() {
        if (ptyPeer >= 0) ::close(ptyPeer);
        if (ptyMaster >= 0) ::close(ptyMaster);
        if (handler != nullptr) g_object_unref(handler);
    }

    std::string name() const { return profile.manufacturer + " " + profile.product; }

    // The pty passes bytes as they come (no line editing, no echo), and our
    // end never blocks.
    void openPeer() {
        ptyPeer = ::ioctl(ptyMaster, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (ptyPeer < 0) throw std::runtime_error("no pty peer");
        termios modes{};
        if (::tcgetattr(ptyPeer, &modes) != 0) throw std::runtime_error("no pty modes");
        ::cfmakeraw(&modes);
        if (::tcsetattr(ptyPeer, TCSANOW, &modes) != 0) throw std::runtime_error("pty modes not set");
    }

    // Called with the lock held.
    void queueInputReport(std::vector<std::uint8_t> report) {
        inputReports.push_back(std::move(report));
        const std::uint8_t readiness = 1;
        if (::write(ptyMaster, &readiness, 1) != 1) throw std::runtime_error("input report not signalled");
    }

    // As hidraw's read: one whole report per call, cut to the caller's
    // buffer; EAGAIN when none is waiting (a read only comes after poll said
    // readable, so that is the hang-up), ENODEV once the device went.
    long readInput(UMockdevIoctlClient* client, int& error) {
        const std::lock_guard lock(mutex);
        if (!present) return error = ENODEV, -1;
        if (inputReports.empty()) return error = EAGAIN, -1;
        const std::vector<std::uint8_t> report = std::move(inputReports.front());
        inputReports.pop_front();
        std::uint8_t readiness = 0;
        if (::read(ptyPeer, &readiness, 1) != 1) return error = EIO, -1;
        // For a read the argument is the caller's buffer itself, fetched
        // already and written back when the call completes.
        UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
        const std::size_t copied = std::min(report.size(), static_cast<std::size_t>(buffer->data_len));
        std::copy_n(report.begin(), copied, buffer->data);
        return static_cast<long>(copied);
    }

    // Returns the ioctl's result; sets error on failure.
    long answer(UMockdevIoctlClient* client, unsigned long request, int& error) {
        const std::lock_guard lock(mutex);
        ++ioctls;
        if (!present) return error = ENODEV, -1;
        if (ioctlFailCount > 0) {
            --ioctlFailCount;
            return error = ioctlFailErrno, -1;
        }
        if (_IOC_TYPE(request) != 'H') return error = ENOTTY, -1;
        const std::size_t size = _IOC_SIZE(request);
        switch (_IOC_NR(request)) {
        case _IOC_NR(HIDIOCGRDESCSIZE): {
            ClientMemory memory(client, sizeof(int));
            if (!memory.valid()) return error = EFAULT, -1;
            const int descriptorSize = static_cast<int>(profile.reportDescriptor.size());
            std::memcpy(memory.bytes().data(), &descriptorSize, sizeof descriptorSize);
            return 0;
        }
        case _IOC_NR(HIDIOCGRDESC): {
            ClientMemory memory(client, sizeof(hidraw_report_descriptor));
            if (!memory.valid()) return error = EFAULT, -1;
            hidraw_report_descriptor descriptor{};
            std::memcpy(&descriptor, memory.bytes().data(), sizeof descriptor);
            if (descriptor.size > HID_MAX_DESCRIPTOR_SIZE - 1) return error = EINVAL, -1;
            const std::size_t copied = std::min<std::size_t>(descriptor.size, profile.reportDescriptor.size());
            std::copy_n(profile.reportDescriptor.begin(), copied, descriptor.value);
            std::memcpy(memory.bytes().data(), &descriptor, sizeof descriptor);
            return 0;
        }
        case _IOC_NR(HIDIOCGRAWINFO): {
            ClientMemory memory(client, sizeof(hidraw_devinfo));
            if (!memory.valid()) return error = EFAULT, -1;
            hidraw_devinfo info{};
            info.bustype = BUS_USB;
            info.vendor = static_cast<__s16>(profile.vendorId);
            info.product = static_cast<__s16>(profile.productId);
            std::memcpy(memory.bytes().data(), &info, sizeof info);
            return 0;
        }
        case _IOC_NR(HIDIOCGRAWNAME(0)): return copyString(client, size, name(), error);
        case _IOC_NR(HIDIOCGRAWPHYS(0)): return copyString(client, size, "usb-emulated/input0", error);
        case _IOC_NR(HIDIOCGRAWUNIQ(0)): return copyString(client, size, profile.serial, error);
        case _IOC_NR(HIDIOCSFEATURE(0)): return featureTransfer(client, size, true, error);
        case _IOC_NR(HIDIOCGFEATURE(0)): return featureTransfer(client, size, false, error);
        default: return error = ENOTTY, -1;
        }
    }

    long copyString(UMockdevIoctlClient* client, std::size_t size, const std::string& text, int& error) {
        ClientMemory memory(client, size);
        if (!memory.valid()) return error = EFAULT, -1;
        const std::size_t copied = std::min(size, text.size() + 1);
        std::memcpy(memory.bytes().data(), text.c_str(), copied);
        return static_cast<long>(copied);
    }

    // As usbhid does it: byte 0 is the report id; an unnumbered report (id 0)
    // goes over the wire without it, and the length returned counts it again.
    long featureTransfer(UMockdevIoctlClient* client, std::size_t size, bool isSet, int& error) {
        ++transfers;
        if (failCount > 0) {
            --failCount;
            ++injectedFailures;
            return error = failErrno, -1;
        }
        if (size > kMaxHidBuffer || size < 1) return error = EINVAL, -1;
        ClientMemory memory(client, size);
        if (!memory.valid()) return error = EFAULT, -1;
        if (isSet) {
            if (!peripheral->onSetFeature(memory.bytes())) return error = EPIPE, -1;
            return static_cast<long>(size);
        }
        const int received = peripheral->onGetFeature(memory.bytes());
        if (received < 0) return error = EPIPE, -1;
        return std::min<long>(received, static_cast<long>(size));
    }
};

namespace {

// A device is built and freed on the test's thread and used by umockdev's
// worker, which GLib starts, feeds and joins in ways ThreadSanitizer cannot
// see. So both sides pass through this lock: the worker when it starts and
// when it ends handling a call on a device, the test's thread after building
// one and before freeing them. That is an order it can see, and the lock is
// never held while a device works (a hook may plug or unplug meanwhile).
std::mutex& handOver() {
    static std::mutex lock;
    return lock;
}

void passHandOverPoint() { const std::lock_guard lock(handOver()); }

struct HandlingCall {
    HandlingCall() { passHandOverPoint(); }
    ~HandlingCall() { passHandOverPoint(); }
    HandlingCall(const HandlingCall&) = delete;
    HandlingCall& operator=(const HandlingCall&) = delete;
};

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device) {
    const HandlingCall handling;
    int error = 0;
    const long result = static_cast<PluggedDevice*>(device)->answer(
        client, umockdev_ioctl_client_get_request(client), error);
    umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
    return TRUE;
}

gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device) {
    const HandlingCall handling;
    int error = 0;
    const long result = static_cast<PluggedDevice*>(device)->readInput(client, error);
    umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
    return TRUE;
}

}  // namespace

struct HidrawTestbed::Impl {
    UMockdevTestbed* testbed = nullptr;
    std::string root;  // the testbed's directory, which the preload puts in place of /
    std::map<int, std::unique_ptr<PluggedDevice>> plugged;  // by hidraw number
    std::vector<std::unique_ptr<PluggedDevice>> unplugged;
    int nextHidSequence = 1;

    PluggedDevice& device(int number) const {
        const auto found = plugged.find(number);
        if (found == plugged.end()) throw std::logic_error("no device on hidraw" + std::to_string(number));
        return *found->second;
    }

    std::string nodePath(int number) const { return root + devnode(number); }

    // The node is the pty itself, mounted over an empty file at the node's
    // place: a character device there, not a link to one, as the kernel's
    // node is. (A pty opens only through its own file system, so a copy of
    // its device number made with mknod would not do.)
    void standNode(int number, const std::string& ptyPath) {
        const std::string node = nodePath(number);
        removeNode(number);  // a stand-in left from an earlier plugging-in
        const int fd = ::open(node.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 || ::close(fd) != 0) throw std::runtime_error("no node file");
        if (::mount(ptyPath.c_str(), node.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            throw std::runtime_error(std::string("the node cannot be mounted (") + std::strerror(errno) +
                                     "): run the tests in a mount namespace of their own "
                                     "(tests/hidraw/own-mounts)");
        }
        mountedNodes.insert(number);
    }

    void removeNode(int number) {
        const std::string node = nodePath(number);
        if (mountedNodes.erase(number) != 0) ::umount2(node.c_str(), MNT_DETACH);
        ::unlink(node.c_str());
    }

    std::set<int> mountedNodes;  // by hidraw number
};

std::vector<std::uint8_t> EmulatedDeviceProfile::instrumentReportDescriptor(std::uint8_t featureBytes) {
    return sim::InstrumentReportDescriptor(featureBytes);
}

HidrawTestbed::HidrawTestbed() : impl_(std::make_unique<Impl>()) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) {
        throw std::runtime_error("not running under umockdev's preload (use umockdev-wrapper)");
    }
    impl_->testbed = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(impl_->testbed);
    impl_->root = root;
    g_free(root);
}

HidrawTestbed::~HidrawTestbed() {
    for (auto& [number, device] : impl_->plugged) {
        const std::lock_guard lock(device->mutex);
        device->present = false;
    }
    for (const int number : std::set<int>(impl_->mountedNodes)) impl_->removeNode(number);
    g_object_unref(impl_->testbed);
    passHandOverPoint();
}

std::string HidrawTestbed::devnode(int hidrawNumber) { return "/dev/hidraw" + std::to_string(hidrawNumber); }

int HidrawTestbed::plug(sim::SimPeripheral& peripheral, const EmulatedDeviceProfile& profile) {
    int number = 0;
    while (impl_->plugged.contains(number)) ++number;
    auto device = std::make_unique<PluggedDevice>();
    device->number = number;
    device->profile = profile;
    device->peripheral = &peripheral;

    // The node: a pty of ours, so that poll and hang-up behave like a device.
    device->ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device->ptyMaster < 0 || ::grantpt(device->ptyMaster) != 0 || ::unlockpt(device->ptyMaster) != 0) {
        throw std::runtime_error("no pty");
    }
    device->openPeer();
    const std::string ptyPath = ::ptsname(device->ptyMaster);
    struct stat ptyInfo {};
    if (::stat(ptyPath.c_str(), &ptyInfo) != 0) throw std::runtime_error("no pty node");

    // The ioctl handler must be in place before the node exists.
    passHandOverPoint();  // everything built so far is the worker's to see
    device->handler = umockdev_ioctl_base_new();
    g_signal_connect(device->handler, "handle-ioctl", reinterpret_cast<GCallback>(&onIoctl), device.get());
    g_signal_connect(device->handler, "handle-read", reinterpret_cast<GCallback>(&onRead), device.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, devnode(number).c_str(), device->handler, &error)) {
        const std::string message = error != nullptr ? error->message : "attach_ioctl failed";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error(message);
    }

    const std::string port = std::to_string(number + 1);
    const std::string usbPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + port;
    const std::string interfacePath = usbPath + "/1-" + port + ":1.0";
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", profile.vendorId, profile.productId,
                  static_cast<unsigned>(impl_->nextHidSequence++ & 0xFFFF));
    const std::string hidPath = interfacePath + "/" + hidName;
    const std::string hidrawName = "hidraw" + std::to_string(number);
    const std::string hidrawPath = hidPath + "/hidraw/" + hidrawName;
    const std::string devNumbers =
        std::to_string(major(ptyInfo.st_rdev)) + ":" + std::to_string(minor(ptyInfo.st_rdev));

    const std::string tree =
        "P: " + usbPath + "\n"
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: BUSNUM=001\nE: DEVNUM=00" + port + "\n"
        "A: idVendor=" + hex4(profile.vendorId) + "\nA: idProduct=" + hex4(profile.productId) + "\n"
        "A: manufacturer=" + profile.manufacturer + "\nA: product=" + profile.product + "\n"
        "A: serial=" + profile.serial + "\nA: bcdDevice=0119\nA: busnum=1\nA: devnum=" + port + "\n\n"
        "P: " + interfacePath + "\n"
        "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
        "A: bInterfaceNumber=00\nA: bInterfaceClass=03\n\n"
        "P: " + hidPath + "\n"
        "E: SUBSYSTEM=hid\nE: HID_ID=0003:0000" + hex4(profile.vendorId) + ":0000" + hex4(profile.productId) + "\n"
        "E: HID_NAME=" + device->name() + "\nE: HID_UNIQ=" + profile.serial + "\n"
        "E: HID_PHYS=usb-0000:00:14.0-" + port + "/input0\n"
        "H: report_descriptor=" + hex(profile.reportDescriptor) + "\n\n"
        "P: " + hidrawPath + "\n"
        "E: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + hidrawName + "\n"
        "E: MAJOR=" + std::to_string(major(ptyInfo.st_rdev)) + "\nE: MINOR=" +
        std::to_string(minor(ptyInfo.st_rdev)) + "\n"
        "A: dev=" + devNumbers + "\n"
        "L: device=../../../" + hidName + "\n";
    if (!umockdev_testbed_add_from_string(impl_->testbed, tree.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "add_from_string failed";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error(message);
    }
    device->syspaths = {"/sys" + usbPath, "/sys" + interfacePath, "/sys" + hidPath, "/sys" + hidrawPath};

    // The node in the testbed is our pty. (umockdev's own pty for a node
    // would stay registered after the unplug and refuse the same name again.)
    ::mkdir((impl_->root + "/dev").c_str(), 0755);
    impl_->standNode(number, ptyPath);
    device->ptyPath = ptyPath;

    for (const auto& syspath : device->syspaths) umockdev_testbed_uevent(impl_->testbed, syspath.c_str(), "add");
    impl_->plugged.emplace(number, std::move(device));
    return number;
}

void HidrawTestbed::unplug(int hidrawNumber) {
    announceUnplug(hidrawNumber);
    finishUnplug(hidrawNumber);
}

void HidrawTestbed::announceUnplug(int hidrawNumber) {
    PluggedDevice& device = impl_->device(hidrawNumber);
    {
        const std::lock_guard lock(device.mutex);
        device.present = false;
        // Readers polling the node see the hang-up a real unplug gives.
        ::close(device.ptyMaster);
        device.ptyMaster = -1;
        ::close(device.ptyPeer);
        device.ptyPeer = -1;
        device.inputReports.clear();
    }
    for (auto syspath = device.syspaths.rbegin(); syspath != device.syspaths.rend(); ++syspath) {
        umockdev_testbed_uevent(impl_->testbed, syspath->c_str(), "remove");
    }
}

void HidrawTestbed::finishUnplug(int hidrawNumber) {
    PluggedDevice& device = impl_->device(hidrawNumber);
    for (auto syspath = device.syspaths.rbegin(); syspath != device.syspaths.rend(); ++syspath) {
        umockdev_testbed_remove_device(impl_->testbed, syspath->c_str());
    }
    impl_->removeNode(hidrawNumber);
    GError* error = nullptr;
    if (!umockdev_testbed_detach_ioctl(impl_->testbed, devnode(hidrawNumber).c_str(), &error) && error) {
        g_error_free(error);
    }
    impl_->unplugged.push_back(std::move(impl_->plugged.at(hidrawNumber)));
    impl_->plugged.erase(hidrawNumber);
}

std::string HidrawTestbed::replaceNode(int hidrawNumber, NodeStandIn standIn, int otherHidrawNumber) {
    impl_->device(hidrawNumber);  // a plugged one
    const std::string node = impl_->nodePath(hidrawNumber);
    impl_->removeNode(hidrawNumber);
    const auto makeFile = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        return fd >= 0 && ::close(fd) == 0;
    };
    std::string target;
    bool made = true;
    switch (standIn) {
    case NodeStandIn::Nothing: break;
    case NodeStandIn::DevNull: target = "/dev/null"; break;
    case NodeStandIn::Fifo: made = ::mkfifo(node.c_str(), 0600) == 0; break;
    case NodeStandIn::OtherNode: target = impl_->device(otherHidrawNumber).ptyPath; break;
    case NodeStandIn::RegularFile: made = makeFile(node); break;
    case NodeStandIn::LinkToAFile:
        target = impl_->root + "/other-device-" + std::to_string(hidrawNumber);
        ::unlink(target.c_str());
        made = makeFile(target);
        break;
    }
    if (made && !target.empty()) made = ::symlink(target.c_str(), node.c_str()) == 0;
    if (!made) throw std::runtime_error("stand-in not made");
    return target;
}

void HidrawTestbed::failNextIoctls(int hidrawNumber, int error, int count) {
    PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    device.ioctlFailErrno = error;
    device.ioctlFailCount = count;
}

int HidrawTestbed::ioctls(int hidrawNumber) const {
    const PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    return device.ioctls;
}

void HidrawTestbed::failNextTransfers(int hidrawNumber, int error, int count) {
    PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    device.failErrno = error;
    device.failCount = count;
}

void HidrawTestbed::queueInputReport(int hidrawNumber, std::vector<std::uint8_t> report) {
    PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    device.queueInputReport(std::move(report));
}

int HidrawTestbed::pendingInputReports(int hidrawNumber) const {
    const PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    return static_cast<int>(device.inputReports.size());
}

int HidrawTestbed::transfers(int hidrawNumber) const {
    const PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    return device.transfers;
}

int HidrawTestbed::injectedFailures(int hidrawNumber) const {
    const PluggedDevice& device = impl_->device(hidrawNumber);
    const std::lock_guard lock(device.mutex);
    return device.injectedFailures;
}

}  // namespace kt17::hidraw

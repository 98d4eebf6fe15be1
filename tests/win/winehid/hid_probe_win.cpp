// The HID path under wine, driven line by line by the rig (answers in
// brackets; fields are separated by tabs):
//   list            every HID interface: device <identity> <vid> <pid> <identified>, then end
//   open <vid>      opens the first listed device of that vendor id (hex): opened <feature length> | failed
//   pairs <n>       n set-feature/get-feature pairs on it:
//                   pairs <done> <microseconds> <last error> <gone: 1 once a call found the device gone>
//   read <ms>       one input report: input <length> | timeout | error <last error>
//   close           forgets the opened device: closed
//   witnesses       the interfaces the backend keeps a query-only handle on:
//                   witnessed <path> for each, then end
// Every hot-plug notification says: change
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/win/device_notification_watcher.h"
#include "device/win/hid_backend.h"
#include "device/win/hid_device.h"
#include "tests/win/winehid/agent_io_win.h"

namespace {

using kt17::wine::AgentIo;

std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFU);
    return text;
}

class HidProbe {
public:
    void run(const std::string& line) {
        auto words = kt17::wine::Words(line);
        if (words.empty()) return;
        const std::string command = words.front();
        words.pop_front();
        if (command == "list") return list();
        if (command == "open" && !words.empty()) return open(std::stoul(words.front(), nullptr, 16));
        if (command == "pairs" && !words.empty()) return pairs(std::stoi(words.front()));
        if (command == "read" && !words.empty()) return read(std::stoi(words.front()));
        if (command == "witnesses") {
            for (const auto& path : backend_.witnessedPaths()) AgentIo::say("witnessed\t" + path);
            return AgentIo::say("end");
        }
        if (command == "close") {
            device_.reset();
            return AgentIo::say("closed");
        }
        AgentIo::say("unknown\t" + line);
    }

private:
    void list() {
        listed_ = backend_.enumerate();
        for (const auto& device : listed_) {
            AgentIo::say("device\t" + device.identity + "\t" + Hex4(device.vendorId) + "\t" +
                         Hex4(device.productId) + "\t" + (device.identified ? "1" : "0"));
        }
        AgentIo::say("end");
    }

    void open(unsigned long vendorId) {
        device_.reset();
        for (const auto& device : listed_) {
            if (device.vendorId != vendorId) continue;
            auto opened = backend_.open(device);
            if (!opened) break;
            device_.reset(static_cast<kt17::NativeHidDevice*>(opened.release()));
            return AgentIo::say("opened\t" + std::to_string(device_->featureReportLength()));
        }
        AgentIo::say("failed");
    }

    // Each pair is a version read (code 75), as the polling tick sends it.
    void pairs(int count) {
        if (!device_) return AgentIo::say("pairs\t0\t0\t0\t0");
        std::vector<std::uint8_t> out(25, 0);
        std::vector<std::uint8_t> in(25, 0);
        out[24] = 75;
        int done = 0;
        const auto began = std::chrono::steady_clock::now();
        for (; done < count; ++done) {
            if (!device_->setFeature(out) || device_->getFeature(in) != 25) break;
        }
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
        AgentIo::say("pairs\t" + std::to_string(done) + "\t" + std::to_string(took.count()) + "\t" +
                     std::to_string(device_->lastError()) + "\t" + (device_->gone() ? "1" : "0"));
    }

    void read(int timeoutMs) {
        if (!device_) return AgentIo::say("error\t0");
        std::vector<std::uint8_t> report(64, 0);
        const int length = device_->readInput(report, timeoutMs);
        if (length > 0) return AgentIo::say("input\t" + std::to_string(length));
        if (length == 0) return AgentIo::say("timeout");
        AgentIo::say("error\t" + std::to_string(device_->lastError()));
    }

    kt17::NativeHidBackend backend_;
    std::vector<kt17::HidDeviceInfo> listed_;
    std::unique_ptr<kt17::NativeHidDevice> device_;
};

}  // namespace

int main() {
    AgentIo io;
    HidProbe probe;
    auto watcher = kt17::DeviceNotificationWatcher::create();
    if (!watcher) {
        AgentIo::say("no-notifications");
        return 1;
    }
    watcher->start([] { AgentIo::say("change"); });
    AgentIo::say("ready");
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == AgentIo::kLineMessage) {
            while (auto line = io.takeLine()) {
                if (*line == "quit") return 0;
                probe.run(*line);
            }
            if (io.inputEnded()) return 0;
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

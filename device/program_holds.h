#pragma once

#include <map>
#include <memory>
#include <string>

namespace kt17 {

// What keeps each device this program's (a lock, a named object), one per
// device and shared by every handle a backend opens on it, so the program's
// own handles never keep each other out; it goes with the last of them.
// Not locked: the backend's own lock covers it.
class ProgramHolds {
public:
    // The hold on the device named key: the one a handle of this backend
    // still keeps, or else whatever take() gives (nullptr when the device
    // cannot be had).
    template <typename Take>
    std::shared_ptr<const void> hold(const std::string& key, Take&& take) {
        std::erase_if(holds_, [](const auto& entry) { return entry.second.expired(); });
        if (auto held = holds_[key].lock()) return held;
        std::shared_ptr<const void> taken = take();
        if (taken) holds_[key] = taken;
        return taken;
    }

private:
    std::map<std::string, std::weak_ptr<const void>> holds_;
};

}  // namespace kt17

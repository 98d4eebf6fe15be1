#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "sim/sim_peripheral.h"

namespace kt17::hidraw {

// A device that keeps the last feature report it was sent and answers it
// back with the last byte set to 1 ("finished"), so a round trip through
// the whole stack is visible in the bytes.
class EchoPeripheral final : public sim::SimPeripheral {
public:
    bool onSetFeature(std::span<const std::uint8_t> report) override {
        const std::lock_guard lock(mutex_);
        lastSet_.assign(report.begin(), report.end());
        return true;
    }
    int onGetFeature(std::span<std::uint8_t> report) override {
        const std::lock_guard lock(mutex_);
        std::vector<std::uint8_t> answer(25, 0);
        std::copy_n(lastSet_.begin(), std::min(lastSet_.size(), answer.size()), answer.begin());
        answer[24] = 1;
        const std::size_t delivered = std::min(report.size(), answer.size());
        std::copy_n(answer.begin(), delivered, report.begin());
        return static_cast<int>(delivered);
    }
    std::vector<std::uint8_t> lastSet() const {
        const std::lock_guard lock(mutex_);
        return lastSet_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> lastSet_;
};

inline std::vector<std::uint8_t> frame(std::uint8_t code) {
    std::vector<std::uint8_t> report(25, 0);
    report[1] = code;
    for (std::size_t i = 5; i <= 20; ++i) report[i] = static_cast<std::uint8_t>(i * 3);
    return report;
}

}  // namespace kt17::hidraw

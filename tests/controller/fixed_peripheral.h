#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/sim_peripheral.h"

namespace kt17::test {

// A HID device that answers every feature read with the same frame: byte i
// is 0xA0 + i. It may claim more bytes than it was given room for, as a
// careless HID layer would; the layers above must never let that spill.
class FixedPeripheral : public sim::SimPeripheral {
public:
    explicit FixedPeripheral(int answerBytes = 25) : answerBytes_(answerBytes) {}

    int sets = 0;  // UI thread only
    int gets = 0;
    std::size_t largestSpan = 0;

    bool onSetFeature(std::span<const std::uint8_t> report) override {
        ++sets;
        largestSpan = std::max(largestSpan, report.size());
        return true;
    }

    int onGetFeature(std::span<std::uint8_t> report) override {
        ++gets;
        largestSpan = std::max(largestSpan, report.size());
        const auto room = std::min(report.size(), static_cast<std::size_t>(answerBytes_));
        for (std::size_t i = 0; i < room; ++i) report[i] = static_cast<std::uint8_t>(0xA0 + i);
        return answerBytes_;
    }

    // Input reports come from the reader thread.
    void queueInput(std::vector<std::uint8_t> report) {
        std::lock_guard lock(mutex_);
        inputs_.push_back(std::move(report));
    }
    int inputsTaken() const { return inputsTaken_.load(); }

    std::optional<std::vector<std::uint8_t>> takeInputReport() override {
        std::lock_guard lock(mutex_);
        if (inputs_.empty()) return std::nullopt;
        auto report = std::move(inputs_.front());
        inputs_.pop_front();
        ++inputsTaken_;
        return report;
    }

private:
    int answerBytes_;
    std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> inputs_;
    std::atomic<int> inputsTaken_{0};
};

}  // namespace kt17::test

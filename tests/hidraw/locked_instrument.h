#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/sim_instrument.h"

namespace kt17::hidraw {

// The simulated instrument behind an emulated hidraw node. Its transfers run
// on umockdev's worker thread while the test reads and scripts it from the
// UI thread, so every touch goes through one lock. Hooks the instrument
// calls (onBlockWritten) run with that lock held, on the worker thread.
class LockedInstrument final : public sim::SimPeripheral {
public:
    // Runs action on the instrument under the lock and returns its result.
    template <typename Action>
    auto with(Action&& action) {
        const std::lock_guard lock(mutex_);
        return std::forward<Action>(action)(instrument_);
    }

    int featureReportLength() const override {
        const std::lock_guard lock(mutex_);
        return instrument_.featureReportLength();
    }
    bool onSetFeature(std::span<const std::uint8_t> report) override {
        const std::lock_guard lock(mutex_);
        return instrument_.onSetFeature(report);
    }
    int onGetFeature(std::span<std::uint8_t> report) override {
        const std::lock_guard lock(mutex_);
        return instrument_.onGetFeature(report);
    }
    std::optional<std::vector<std::uint8_t>> takeInputReport() override {
        const std::lock_guard lock(mutex_);
        return instrument_.takeInputReport();
    }

private:
    mutable std::mutex mutex_;
    sim::SimInstrument instrument_;
};

}  // namespace kt17::hidraw

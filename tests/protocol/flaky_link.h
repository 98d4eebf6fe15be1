#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "sim/sim_peripheral.h"

namespace kt17::test {

// A USB link between the tool and an instrument that drops transfers in a
// scripted order: each entry says whether the next set (or get) gets
// through. Once a script runs out every transfer gets through. A dropped set
// never reaches the instrument; a dropped get leaves the buffer alone.
class FlakyLink : public sim::SimPeripheral {
public:
    explicit FlakyLink(sim::SimPeripheral& instrument) : instrument_(instrument) {}

    std::deque<bool> sets;
    std::deque<bool> gets;

    int featureReportLength() const override { return instrument_.featureReportLength(); }
    bool onSetFeature(std::span<const std::uint8_t> report) override {
        if (!next(sets)) return false;
        return instrument_.onSetFeature(report);
    }
    int onGetFeature(std::span<std::uint8_t> report) override {
        if (!next(gets)) return -1;
        return instrument_.onGetFeature(report);
    }

private:
    static bool next(std::deque<bool>& script) {
        if (script.empty()) return true;
        const bool through = script.front();
        script.pop_front();
        return through;
    }

    sim::SimPeripheral& instrument_;
};

}  // namespace kt17::test

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "device/form_view.h"

namespace kt17 {

// What the latest tick read from the instrument, for front ends that show it
// otherwise than the window does. A value the tick did not get to stays empty.
struct PollingReadings {
    std::optional<std::uint8_t> firmwareState;       // cell 254 as read
    std::optional<double> batteryMillivolts;
    std::optional<std::array<std::uint8_t, 5>> version;  // the five version bytes
};

// The status monitor: every tick of Timer1 reads the instrument's state and
// shows it, and is the one place that makes B1 available or takes it away.
class PollingCycle {
public:
    PollingCycle(LinkState& link, ReportBuffers& buffers, CommandExchange& exchange, CellOps& cells,
                 FormView& view);

    // One tick. Raises nothing: an error inside an exchange ends the tick and
    // leaves on screen whatever it had already shown.
    void Timer1Timer();

    const PollingReadings& lastReadings() const { return lastReadings_; }

private:
    using VersionBytes = std::array<std::uint8_t, 5>;
    struct Readings {
        std::uint8_t firmwareState = 0;
        VersionBytes version{};
    };

    enum class Outcome { Continue, EndTick };

    // Everything up to the version read; nothing when the tick ends on the way.
    std::optional<Readings> readUpToVersion();
    void showBattery();
    Outcome readSerialOnce();
    VersionBytes readVersion();
    bool showVersionLine(const Readings& readings);
    void showCalibration();

    LinkState& link_;
    ReportBuffers& buffers_;
    CommandExchange& exchange_;
    CellOps& cells_;
    FormView& view_;
    PollingReadings lastReadings_;
};

}  // namespace kt17

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/form_view.h"
#include "device/link_state.h"
#include "device/report_buffers.h"

namespace kt17 {

// The status monitor: every tick of Timer1 reads the instrument's state and
// shows it, and is the one place that makes B1 available or takes it away.
class PollingCycle {
public:
    PollingCycle(LinkState& link, ReportBuffers& buffers, CommandExchange& exchange, CellOps& cells,
                 FormView& view);

    // One tick. Raises nothing: an error inside an exchange ends the tick and
    // leaves on screen whatever it had already shown.
    void Timer1Timer();

private:
    using VersionBytes = std::array<std::uint8_t, 5>;

    enum class Outcome { Continue, EndTick };

    // Everything up to the version read, which it returns; nothing when the
    // tick ends on the way.
    std::optional<VersionBytes> readUpToVersion();
    void showBattery();
    Outcome readSerialOnce();
    VersionBytes readVersion();
    bool showVersionLine(const VersionBytes& version);
    void showCalibration();

    LinkState& link_;
    ReportBuffers& buffers_;
    CommandExchange& exchange_;
    CellOps& cells_;
    FormView& view_;
};

}  // namespace kt17

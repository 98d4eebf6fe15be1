#pragma once

#include "device/command_exchange.h"
#include "device/command_set.h"
#include "device/link_state.h"
#include "device/report_buffers.h"
#include "tests/support/recording_view.h"

namespace kt17::test {

// The protocol core as the handlers use it: the shared state, the real
// exchange and cell operations, and a window, pause and boxes that record.
// Rigs derive from it and add the instrument and the handlers under test;
// the device it talks to is whatever link.ActiveDevice is set to.
struct ProtocolStack {
    LinkState link;
    ReportBuffers buffers;
    RecordingView view;
    CountingPause pause;
    RecordingBoxes boxes;
    CommandExchange exchange{buffers, link, view, pause, boxes};
    CellOps cells{exchange, pause};
};

}  // namespace kt17::test

#pragma once

#include <optional>
#include <string>

#include "tests/support/x_server.h"

namespace kt17::test {

// Part of the screen as xwd -root reads it: a screenshot tool that reads
// window by window where the screen has windows of several visuals or
// colormaps, so it shows what a user's screenshot of the display shows,
// which is not always what the server's root window holds. Nothing when
// xwd cannot be run or writes what is not a 24-bit dump.
std::optional<XImageCopy> XwdScreenshot(const std::string& display, XRect area);

}  // namespace kt17::test

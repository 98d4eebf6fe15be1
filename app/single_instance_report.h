#pragma once

#include <string>

#include "device/exchange_services.h"

namespace kt17 {

inline constexpr const char* kSecondInstanceText = "Вы пытаетесь запустить программу повторно";

// Tells the user this program file already runs: an error box captioned with
// the instance name. Returns when the user dismisses it.
void ReportSecondInstance(MessageBoxes& boxes, const std::string& instanceName);

}  // namespace kt17

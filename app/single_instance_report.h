#pragma once

#include <string>

#include "device/exchange_services.h"

namespace kt17 {

inline constexpr const char* kSecondInstanceText = "Вы пытаетесь запустить программу повторно";
inline constexpr const char* kNoLockPlaceText =
    "Программа не может запуститься:\n"
    "нет каталога, в котором только вы можете создать файл блокировки\n"
    "(/run/user/<uid>, ~/.local/state или ~/.cache)";

// Tells the user this program file already runs: an error box captioned with
// the instance name. Returns when the user dismisses it.
void ReportSecondInstance(MessageBoxes& boxes, const std::string& instanceName);

// Tells the user the program cannot keep its one-copy lock anywhere safe, so
// it does not start: an error box captioned with the instance name.
void ReportNoLockPlace(MessageBoxes& boxes, const std::string& instanceName);

}  // namespace kt17

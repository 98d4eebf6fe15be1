#pragma once

#include <string>

#include "record/update_record.h"

namespace kt17::test {

// A start or end record of attempt id at the given time ("2026-12-21T10:00:00Z").
UpdateRecord StartRecord(const std::string& id, const std::string& time, const std::string& serial = "SERIAL-A");
UpdateRecord EndRecord(const std::string& id, const std::string& time, UpdateOutcome outcome = UpdateOutcome::Success,
                       const std::string& serial = "SERIAL-A");

}  // namespace kt17::test

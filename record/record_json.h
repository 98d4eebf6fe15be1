#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/update_record.h"

namespace kt17 {

// The record as one line of JSON, without the line end (record/FORMAT.md).
std::string EncodeRecord(const UpdateRecord& record);

// A line back into a record; nothing when it is not one: not a JSON object,
// no kind, attempt or time, an unknown outcome, or a known key holding a
// value of the wrong type. Keys it does not know are passed over.
std::optional<UpdateRecord> DecodeRecord(std::string_view line);

}  // namespace kt17

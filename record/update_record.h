#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/update_observer.h"
#include "record/utc_time.h"

namespace kt17 {

// One line of the service record. An update attempt leaves a start record,
// written before the erase, and an end record; both carry the attempt's id.
// record/FORMAT.md gives the keys of its JSON form.
struct UpdateRecord {
    enum class Kind { Start, End };

    Kind kind = Kind::Start;
    std::string attempt;      // the same in an attempt's start and end
    UtcTime time{};           // when the record was made
    std::string program;      // "window" or "kt17ctl"
    std::string toolVersion;
    std::string imageSha256;  // 64 lower-case hex digits
    std::string serial;       // empty when the instrument's was not read

    // Start only: the instrument before the update.
    std::optional<std::uint8_t> firmwareState;
    std::string firmwareVersion;  // empty when it showed none

    // End only.
    UpdateOutcome outcome = UpdateOutcome::BrokenOff;
    BreakReason reason = BreakReason::None;
    int blocksWritten = 0;
    std::optional<std::int32_t> failedAddress;
    std::int64_t durationMs = 0;  // from the start record to this one

    bool operator==(const UpdateRecord&) const = default;
};

inline constexpr const char* kProgramWindow = "window";
inline constexpr const char* kProgramCli = "kt17ctl";

// The words the JSON form uses, and back; nothing for an unknown word.
std::string_view OutcomeWord(UpdateOutcome outcome);
std::optional<UpdateOutcome> OutcomeFromWord(std::string_view word);
std::string_view ReasonWord(BreakReason reason);  // empty for None
std::optional<BreakReason> ReasonFromWord(std::string_view word);

}  // namespace kt17

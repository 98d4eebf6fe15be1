/*
 * Builds sample records in which only the id, time, serial and outcome vary. An end is made from a
 * start, with the firmware fields cleared and the results filled in.
 */
#include "tests/record/record_samples.h"

namespace kt17::test {

UpdateRecord StartRecord(const std::string& id, const std::string& time, const std::string& serial) {
    UpdateRecord r;
    r.kind = UpdateRecord::Kind::Start;
    r.attempt = id;
    // An unreadable time throws here, so a mistyped sample fails at once.
    r.time = ParseUtcTime(time).value();
    r.program = kProgramWindow;
    r.toolVersion = "0.1";
    r.imageSha256 = std::string(64, '0');
    r.serial = serial;
    r.firmwareState = 1;
    r.firmwareVersion = "F1.19";
    return r;
}

UpdateRecord EndRecord(const std::string& id, const std::string& time, UpdateOutcome outcome,
                       const std::string& serial) {
    UpdateRecord r = StartRecord(id, time, serial);
    r.kind = UpdateRecord::Kind::End;
    r.firmwareState.reset();
    r.firmwareVersion.clear();
    r.outcome = outcome;
    r.blocksWritten = outcome == UpdateOutcome::Success ? 6656 : 0;
    r.durationMs = 80000;
    return r;
}

}  // namespace kt17::test

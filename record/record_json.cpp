/*
 * Converts an update record to one line of JSON and back. Both directions share a common set of
 * members and then branch on the kind, start or end. Decoding is strict about what identifies a
 * record (kind, attempt, time, and the outcome of an end) and about types and ranges, but lets
 * other members be absent or null. Members gathers type errors while the fields are read, and
 * DecodeRecord judges them once at the end.
 */
#include "record/record_json.h"

#include <cstdint>
#include <limits>

#include "record/flat_json.h"

namespace kt17 {
namespace {

constexpr std::int64_t kFormatVersion = 1;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Reads the optional members of an object, remembering whether any held a
// value of the wrong type.
class Members {
public:
    // Keeps a reference, so the object must outlive this reader.
    explicit Members(const JsonObject& object) : object_(object) {}

    bool wellTyped() const { return wellTyped_; }

    std::string text(std::string_view key) {
        const JsonValue* value = find(key, JsonValue::Type::String);
        return value != nullptr ? value->text : std::string();
    }

    std::optional<std::int64_t> integer(std::string_view key, std::int64_t least, std::int64_t most) {
        const JsonValue* value = find(key, JsonValue::Type::Integer);
        if (value == nullptr) return std::nullopt;
        // A number out of range counts as a wrong type and so spoils the whole record, unlike an
        // absent one, which is just empty.
        if (value->integer < least || value->integer > most) {
            wellTyped_ = false;
            return std::nullopt;
        }
        return value->integer;
    }

private:
    // The member of that type; nothing for one absent or null.
    const JsonValue* find(std::string_view key, JsonValue::Type type) {
        const auto it = object_.find(key);
        // Absent and null are treated alike and leave wellTyped_ alone, which is what lets the
        // nulls EncodeRecord writes be read back as missing values.
        if (it == object_.end() || it->second.type == JsonValue::Type::Null) return nullptr;
        if (it->second.type != type) {
            wellTyped_ = false;
            return nullptr;
        }
        return &it->second;
    }

    const JsonObject& object_;
    bool wellTyped_ = true;
};

}  // namespace

std::string EncodeRecord(const UpdateRecord& r) {
    JsonObjectWriter out;
    out.integer("v", kFormatVersion)
        .string("record", r.kind == UpdateRecord::Kind::Start ? "start" : "end")
        .string("attempt", r.attempt)
        .string("time", FormatUtcTime(r.time))
        .string("program", r.program)
        .string("tool_version", r.toolVersion)
        .string("image_sha256", r.imageSha256)
        .stringOrNull("serial", r.serial);
    if (r.kind == UpdateRecord::Kind::Start) {
        // State 0 is a value of its own, so absence is written as null and not as a number.
        if (r.firmwareState) {
            out.integer("firmware_state", *r.firmwareState);
        } else {
            out.null("firmware_state");
        }
        out.stringOrNull("firmware_version", r.firmwareVersion);
        // A start record ends here; the outcome and the figures below belong to end records only.
        return out.text();
    }
    out.string("outcome", OutcomeWord(r.outcome)).stringOrNull("reason", ReasonWord(r.reason));
    out.integer("blocks_written", r.blocksWritten);
    if (r.failedAddress) {
        out.integer("failed_address", *r.failedAddress);
    } else {
        out.null("failed_address");
    }
    out.integer("duration_ms", r.durationMs);
    return out.text();
}

std::optional<UpdateRecord> DecodeRecord(std::string_view line) {
    const std::optional<JsonObject> object = ParseJsonObject(line);
    if (!object) return std::nullopt;
    Members m(*object);
    UpdateRecord r;
    const std::string kind = m.text("record");
    if (kind == "start") {
        r.kind = UpdateRecord::Kind::Start;
    } else if (kind == "end") {
        r.kind = UpdateRecord::Kind::End;
    } else {
        return std::nullopt;
    }
    r.attempt = m.text("attempt");
    const std::optional<UtcTime> time = ParseUtcTime(m.text("time"));
    if (r.attempt.empty() || !time) return std::nullopt;
    r.time = *time;
    // The result is dropped on purpose: the call only marks the record ill-typed when v is not an
    // integer or is below 1. A version of 2 still passes, as does a missing one.
    m.integer("v", 1, kInt32Max);
    r.program = m.text("program");
    r.toolVersion = m.text("tool_version");
    r.imageSha256 = m.text("image_sha256");
    r.serial = m.text("serial");
    if (r.kind == UpdateRecord::Kind::Start) {
        // The range makes the cast to eight bits exact; 256 would refuse the record instead of
        // wrapping to 0.
        if (auto state = m.integer("firmware_state", 0, 255)) r.firmwareState = static_cast<std::uint8_t>(*state);
        r.firmwareVersion = m.text("firmware_version");
    } else {
        const std::optional<UpdateOutcome> outcome = OutcomeFromWord(m.text("outcome"));
        // An end record is nothing without its outcome, so an unknown word refuses the line, where
        // an unknown reason below does not.
        if (!outcome) return std::nullopt;
        r.outcome = *outcome;
        // A reason this version does not know is a detail it can do without.
        r.reason = ReasonFromWord(m.text("reason")).value_or(BreakReason::None);
        r.blocksWritten = static_cast<int>(m.integer("blocks_written", 0, kInt32Max).value_or(0));
        if (auto address = m.integer("failed_address", 0, kInt32Max)) {
            r.failedAddress = static_cast<std::int32_t>(*address);
        }
        r.durationMs = m.integer("duration_ms", 0, kInt64Max).value_or(0);
    }
    // Has to stay after the last member is read, since each read above may still clear the flag.
    if (!m.wellTyped()) return std::nullopt;
    return r;
}

}  // namespace kt17

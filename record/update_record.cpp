/*
 * Translates update outcomes and break reasons into the words of the JSON form and back. One table
 * for each enum serves both directions: WordOf searches it by value, ValueOf by word. The public
 * functions only choose the table, so a new enumerator needs a row and a higher count, and no
 * other change here.
 */
#include "record/update_record.h"

#include <array>
#include <utility>

namespace kt17 {
namespace {

// The count must match the rows: with a higher one the array would end in a zeroed pair, whose
// empty word ValueOf could then find.
constexpr std::array<std::pair<UpdateOutcome, std::string_view>, 6> kOutcomeWords = {{
    {UpdateOutcome::Success, "success"},
    {UpdateOutcome::EraseFailed, "erase_failed"},
    {UpdateOutcome::BlockFailed, "block_failed"},
    {UpdateOutcome::Removed, "removed"},
    {UpdateOutcome::BrokenOff, "broken_off"},
    {UpdateOutcome::FinalWriteUnconfirmed, "final_write_unconfirmed"},
}};

// Changing a word here makes ReasonFromWord give nothing for records already written with the old
// one.
constexpr std::array<std::pair<BreakReason, std::string_view>, 7> kReasonWords = {{
    {BreakReason::None, ""},
    {BreakReason::WriteBitsNotSet, "write_bits_not_set"},
    {BreakReason::ExchangeFailed, "exchange_failed"},
    {BreakReason::OtherInstrument, "other_instrument"},
    {BreakReason::WindowClosed, "window_closed"},
    {BreakReason::Restarted, "restarted"},
    {BreakReason::Interrupted, "interrupted"},
}};

template <typename Table, typename Key>
std::string_view WordOf(const Table& table, Key key) {
    for (const auto& [value, word] : table) {
        if (value == key) return word;
    }
    // A value without a row gives an empty word, not an error.
    return {};
}

template <typename Value, typename Table>
std::optional<Value> ValueOf(const Table& table, std::string_view word) {
    for (const auto& [value, known] : table) {
        // The match is exact, case included: "Removed" does not find "removed".
        if (known == word) return value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view OutcomeWord(UpdateOutcome outcome) { return WordOf(kOutcomeWords, outcome); }

std::optional<UpdateOutcome> OutcomeFromWord(std::string_view word) {
    return ValueOf<UpdateOutcome>(kOutcomeWords, word);
}

std::string_view ReasonWord(BreakReason reason) { return WordOf(kReasonWords, reason); }

std::optional<BreakReason> ReasonFromWord(std::string_view word) {
    return ValueOf<BreakReason>(kReasonWords, word);
}

}  // namespace kt17

/*
 * Translates an UpdateResult into JSON keys, an exit code and Russian text, without printing or
 * keeping anything. The exit code and both texts are chosen in two steps: the outcome decides
 * first, and only BrokenOff leaves the switch to be decided by its reason. An outcome without a
 * case would also be treated as broken off, so a new one needs a case in all three functions.
 */
#include "cli/update_outcome_text.h"

#include <cstdio>

#include "device/report_buffers.h"
#include "firmware/firmware_image.h"
#include "firmware/update_texts.h"
#include "record/update_record.h"

namespace kt17::cli {

// The reporter divides by this count for its percentages and remaining time, so it must not be
// zero.
int BlocksPerUpdate() { return static_cast<int>(kFirmwareImageSize / report::DataLength); }

std::string OutcomeKey(const UpdateResult& result) { return std::string(OutcomeWord(result.end.outcome)); }

std::string ReasonKey(const UpdateResult& result) { return std::string(ReasonWord(result.end.reason)); }

ExitCode OutcomeExitCode(const UpdateResult& result) {
    switch (result.end.outcome) {
    case UpdateOutcome::Success: return ExitCode::Success;
    case UpdateOutcome::EraseFailed: return ExitCode::EraseFailed;
    case UpdateOutcome::BlockFailed: return ExitCode::BlockFailed;
    case UpdateOutcome::Removed: return ExitCode::RemovedDuringUpdate;
    case UpdateOutcome::FinalWriteUnconfirmed: return ExitCode::FinalWriteUnconfirmed;
    case UpdateOutcome::BrokenOff: break;
    }
    switch (result.end.reason) {
    case BreakReason::WriteBitsNotSet: return ExitCode::WriteBitsNotSet;
    case BreakReason::Interrupted: return ExitCode::BrokenOff;
    // A failed exchange has no code of its own and shares the general Failure with any reason not
    // listed.
    default: return ExitCode::Failure;
    }
}

std::string BlockAddressText(std::int32_t address) {
    char text[16];
    // Pads with zeros to five digits, so 0x1A00 is shown as "0x01A00"; a larger value takes more
    // digits, and 16 characters hold the longest, "0x" with eight digits. The cast is there
    // because %X expects an unsigned argument.
    std::snprintf(text, sizeof text, "0x%05X", static_cast<unsigned>(address));
    return text;
}

std::string OutcomeBrief(const UpdateResult& result) {
    const UpdateEnd& end = result.end;
    switch (end.outcome) {
    case UpdateOutcome::Success: return update_text::kFlashed;
    case UpdateOutcome::EraseFailed: return update_text::kEraseFailed;
    // A failed block that came without an address is shown as 0x00000.
    case UpdateOutcome::BlockFailed: return "сбой записи блока " + BlockAddressText(end.failedAddress.value_or(0));
    case UpdateOutcome::Removed: return "отключен";
    case UpdateOutcome::FinalWriteUnconfirmed: return "отметка не подтверждена";
    case UpdateOutcome::BrokenOff: break;
    }
    if (end.reason == BreakReason::WriteBitsNotSet) return update_text::kNoWriteBits;
    if (end.reason == BreakReason::Interrupted) return "прервано";
    return "сбой обмена";
}

std::string OutcomeMessage(const UpdateResult& result) {
    const UpdateEnd& end = result.end;
    // Prepared ahead of the switches because several endings append it, for example "записано
    // блоков: 10 из 6656". The endings in which no block or every block was written say so in
    // their own words instead.
    const std::string written =
        "записано блоков: " + std::to_string(end.blocksWritten) + " из " + std::to_string(BlocksPerUpdate());
    switch (end.outcome) {
    case UpdateOutcome::Success: return update_text::kFlashed;
    case UpdateOutcome::EraseFailed: return std::string(update_text::kEraseFailed) + ": блоки не записывались";
    case UpdateOutcome::BlockFailed:
        return std::string(update_text::kBlockFailed) + "— блок по адресу " +
               BlockAddressText(end.failedAddress.value_or(0)) + " не подтверждён; " + written;
    case UpdateOutcome::Removed: return "Квирон КТ-17 отключен во время обновления; " + written;
    case UpdateOutcome::FinalWriteUnconfirmed:
        return "Все блоки записаны, но прибор не подтвердил отметку «прошивка действительна»";
    case UpdateOutcome::BrokenOff: break;
    }
    switch (end.reason) {
    case BreakReason::WriteBitsNotSet:
        return std::string(update_text::kNoWriteBits) + ": блоки не записывались, прошивка не отмечена действительной";
    case BreakReason::Interrupted:
        // An interrupt can come before the update has begun. Only when it had started does the
        // message speak of written blocks and of the 0x88 mark.
        if (!result.started) return "Обновление прервано пользователем до начала: прибор не тронут";
        return "Обновление прервано пользователем; " + written +
               ". Прошивка отмечена как прерванное обновление (0x88): прибор можно обновить снова";
    default: return "Обновление остановлено сбоем обмена с прибором; " + written;
    }
}

}  // namespace kt17::cli

#include "cli/update_outcome_text.h"

#include <cstdio>

#include "device/report_buffers.h"
#include "firmware/firmware_image.h"
#include "firmware/update_texts.h"

namespace kt17::cli {

int BlocksPerUpdate() { return static_cast<int>(kFirmwareImageSize / report::DataLength); }

const char* OutcomeKey(UpdateOutcome outcome) {
    switch (outcome) {
    case UpdateOutcome::Success: return "success";
    case UpdateOutcome::WriteBitsNotSet: return "write_bits_not_set";
    case UpdateOutcome::EraseFailed: return "erase_failed";
    case UpdateOutcome::BlockFailed: return "block_failed";
    case UpdateOutcome::Removed: return "removed";
    case UpdateOutcome::FinalWriteUnconfirmed: return "final_write_unconfirmed";
    case UpdateOutcome::BrokenOff: return "broken_off";
    }
    return "broken_off";
}

ExitCode OutcomeExitCode(UpdateOutcome outcome) {
    switch (outcome) {
    case UpdateOutcome::Success: return ExitCode::Success;
    case UpdateOutcome::WriteBitsNotSet: return ExitCode::WriteBitsNotSet;
    case UpdateOutcome::EraseFailed: return ExitCode::EraseFailed;
    case UpdateOutcome::BlockFailed: return ExitCode::BlockFailed;
    case UpdateOutcome::Removed: return ExitCode::RemovedDuringUpdate;
    case UpdateOutcome::FinalWriteUnconfirmed: return ExitCode::FinalWriteUnconfirmed;
    case UpdateOutcome::BrokenOff: return ExitCode::BrokenOff;
    }
    return ExitCode::BrokenOff;
}

std::string BlockAddressText(std::int32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", static_cast<unsigned>(address));
    return text;
}

std::string OutcomeBrief(const UpdateResult& result) {
    switch (result.outcome) {
    case UpdateOutcome::Success: return update_text::kFlashed;
    case UpdateOutcome::WriteBitsNotSet: return update_text::kNoWriteBits;
    case UpdateOutcome::EraseFailed: return update_text::kEraseFailed;
    case UpdateOutcome::BlockFailed: return "сбой записи блока " + BlockAddressText(result.failedAddress);
    case UpdateOutcome::Removed: return "отключен";
    case UpdateOutcome::FinalWriteUnconfirmed: return "отметка не подтверждена";
    case UpdateOutcome::BrokenOff: return "прервано";
    }
    return {};
}

std::string OutcomeMessage(const UpdateResult& result) {
    const std::string written =
        "записано блоков: " + std::to_string(result.blocks) + " из " + std::to_string(BlocksPerUpdate());
    switch (result.outcome) {
    case UpdateOutcome::Success: return update_text::kFlashed;
    case UpdateOutcome::WriteBitsNotSet:
        return std::string(update_text::kNoWriteBits) + ": блоки не записывались, прошивка не отмечена действительной";
    case UpdateOutcome::EraseFailed: return std::string(update_text::kEraseFailed) + ": блоки не записывались";
    case UpdateOutcome::BlockFailed:
        return std::string(update_text::kBlockFailed) + "— блок по адресу " + BlockAddressText(result.failedAddress) +
               " не подтверждён; " + written;
    case UpdateOutcome::Removed: return "Квирон КТ-17 отключен во время обновления; " + written;
    case UpdateOutcome::FinalWriteUnconfirmed:
        return "Все блоки записаны, но прибор не подтвердил отметку «прошивка действительна»";
    case UpdateOutcome::BrokenOff:
        if (!result.erased) return "Обновление прервано пользователем до начала: прибор не тронут";
        return "Обновление прервано пользователем; " + written +
               ". Прошивка отмечена как прерванное обновление (0x88): прибор можно обновить снова";
    }
    return {};
}

}  // namespace kt17::cli

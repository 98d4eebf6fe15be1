/*
 * Words a history status in Russian, one sentence per kind of error, with the system's error code
 * added when there is one.
 */
#include <string>

#include "record/history_file.h"

namespace kt17 {

std::string HistoryStatus::text() const {
    std::string text;
    switch (error) {
    case HistoryError::None: return "журнал обновлений записан";
    case HistoryError::NoPlace: text = "нет каталога для журнала обновлений"; break;
    case HistoryError::NotPrivate:
        text = "каталог или файл журнала обновлений не ваш, открыт другим пользователям или является ссылкой";
        break;
    case HistoryError::Busy: text = "журнал обновлений занят другой программой"; break;
    case HistoryError::WriteFailed: text = "запись в журнал обновлений не удалась"; break;
    case HistoryError::ReadFailed: text = "журнал обновлений не читается"; break;
    }
    // Zero means no system error applies, so no code is shown; 28 adds "(код ошибки 28)". Success
    // has already returned above.
    if (systemError != 0) text += " (код ошибки " + std::to_string(systemError) + ")";
    return text;
}

}  // namespace kt17

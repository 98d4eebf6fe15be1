#pragma once

namespace kt17::update_text {

// What the update says, in the log and in its box; front ends without a
// window tell the update's outcome by them as a user reads the log.
inline constexpr const char* kNoWriteBits = "Биты записи не установлены";
inline constexpr const char* kEraseFailed = "Сбой очистки";
inline constexpr const char* kEraseOk = "Очистка успешно";
inline constexpr const char* kUpdating = "Обновление прошивки";
inline constexpr const char* kBlockFailed = "Сбой записи 1 ";  // the trailing space is the instrument tool's own
inline constexpr const char* kFlashed = "Прошивка успешно";
inline constexpr const char* kOtherInstrument = "Обновление прервано: подключен другой прибор";

}  // namespace kt17::update_text

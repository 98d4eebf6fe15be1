/*
 * Renders one InstrumentStatus for two kinds of reader: AddStatusMembers writes JSON members with
 * English keys, StatusLine and StatusBlock write Russian text. A missing serial number, version,
 * battery or calibration value becomes null in JSON and a dash in the text. The text passes the
 * version through VersionForHumans, while the JSON line is handed it as it came.
 */
#include "cli/status_format.h"

#include <cstddef>
#include <cstdio>

#include "device/command_set.h"
#include "status/status_texts.h"

namespace kt17::cli {
namespace {

std::string Hex2(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string BatteryShown(const InstrumentStatus& status) {
    if (!status.batteryMillivolts) return "—";
    std::string text = std::to_string(*status.batteryMillivolts) + "мВ";
    // Strictly below the limit: a battery exactly at it gets no warning. AddStatusMembers makes
    // the same comparison for battery_low, so the two outputs agree.
    if (*status.batteryMillivolts < kLowBatteryMillivolts) text += " (Зарядите батарею)";
    return text;
}

std::string CalibrationShown(const InstrumentStatus& status) {
    if (!status.calibrated) return "—";
    return *status.calibrated ? "да" : "нет";
}

std::string OrDash(const std::string& text) { return text.empty() ? "—" : text; }

}  // namespace

const char* FirmwareStateKey(std::uint8_t state) {
    if (state == kFirmwareValid) return "valid";
    if (state == kFirmwareUpdating) return "update_broken_off";
    return "other";
}

std::string FirmwareStateText(std::uint8_t state) {
    if (state == kFirmwareValid) return "действительна";
    if (state == kFirmwareUpdating) return "обновление прервано (" + Hex2(state) + ")";
    return "другое значение (" + Hex2(state) + ")";
}

// Works byte by byte and puts one '?' for each control character, whether it took one byte or two:
// an ESC followed by "[2J" becomes "?[2J", and C2 85 becomes a single '?'. Bytes of other
// multi-byte characters are copied unchanged, so Cyrillic text survives.
std::string VersionForHumans(const std::string& version) {
    std::string shown;
    for (std::size_t i = 0; i < version.size(); ++i) {
        const auto byte = static_cast<unsigned char>(version[i]);
        // U+0080..U+009F come out of the instrument's bytes as C2 80..C2 9F.
        const bool c1 = byte == 0xC2 && i + 1 < version.size() &&
                        static_cast<unsigned char>(version[i + 1]) < 0xA0;
        if (byte < 0x20 || byte == 0x7F || c1) {
            shown.push_back('?');
            // The second byte of the pair is covered by the same '?'; left in, it would be a stray
            // continuation byte and break the UTF-8.
            if (c1) ++i;
        } else {
            shown.push_back(version[i]);
        }
    }
    return shown;
}

// Writes the same members on every call, with null for a value that was not read, so a reader can
// rely on the keys being there. status_line alone may come out as an empty text.
void AddStatusMembers(JsonLine& line, const InstrumentStatus& status) {
    line.text("path", status.path);
    if (status.serial.empty()) {
        line.null("serial");
    } else {
        line.text("serial", status.serial);
    }
    if (status.firmwareState) {
        // The key and the raw value go together, since "other" alone would not tell which value
        // the cell held.
        line.text("state", FirmwareStateKey(*status.firmwareState));
        line.number("state_value", *status.firmwareState);
    } else {
        line.null("state").null("state_value");
    }
    if (!status.version.empty()) {
        line.text("version", status.version);
    } else {
        line.null("version");
    }
    if (status.batteryMillivolts) {
        line.number("battery_mv", *status.batteryMillivolts);
        line.flag("battery_low", *status.batteryMillivolts < kLowBatteryMillivolts);
    } else {
        // Without a reading battery_low is null, not false: unknown is kept apart from charged.
        line.null("battery_mv").null("battery_low");
    }
    if (status.calibrated) {
        line.flag("calibrated", *status.calibrated);
    } else {
        line.null("calibrated");
    }
    line.text("status_line", status.statusLine);
}

std::string StatusLine(const InstrumentStatus& status) {
    // Must come first: firmwareState is dereferenced below without a test of its own, on the
    // understanding that an instrument that answered has it set.
    if (!status.answered()) return status.path + "  прибор не отвечает";
    return status.path + "  серийный номер " + OrDash(status.serial) + "  прошивка: " +
           FirmwareStateText(*status.firmwareState) + "  версия " + OrDash(VersionForHumans(status.version)) +
           "  батарея " + BatteryShown(status) + "  калибровка: " + CalibrationShown(status);
}

std::string StatusBlock(const InstrumentStatus& status) {
    std::string block = "Прибор " + status.path + "\n";
    if (!status.answered()) return block + "  прибор не отвечает";
    block += "  Серийный номер: " + OrDash(status.serial) + "\n";
    block += "  Состояние прошивки: " + FirmwareStateText(*status.firmwareState) + "\n";
    block += "  Версия: " + OrDash(VersionForHumans(status.version)) + "\n";
    block += "  Батарея: " + BatteryShown(status) + "\n";
    block += "  Калибровка: " + CalibrationShown(status) + "\n";
    // The last line has no newline, nor has the early return above, so ending the block is left to
    // the caller.
    block += "  Строка состояния: " + OrDash(status.statusLine);
    return block;
}

}  // namespace kt17::cli

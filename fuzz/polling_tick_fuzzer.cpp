// The polling tick over the real exchange and cells, against a device whose
// every answer the input chooses: whatever the bytes, a few ticks in a row
// raise nothing, show only the tick's own texts (the status line, a
// millivolt figure, a serial number of 24 hexadecimal digits or "0000"),
// log only the exchange's lines, show no box and leave the update timers off.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "status/polling_cycle.h"
#include "tests/protocol/garbage_exchange.h"
#include "tests/support/protocol_stack.h"

namespace {

using kt17::fuzz::brokenProperty;

// Code points of valid UTF-8; -1 when it is not.
int codePoints(const std::string& text) {
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size()) return -1;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return -1;
        at += length;
    }
    return count;
}

bool startsWith(const std::string& text, const std::string& lead) { return text.compare(0, lead.size(), lead) == 0; }

void checkStatusLine(const std::string& label) {
    static const std::set<std::string> fixed = {"", "Подключите устройство ", "Зарядите батарею",
                                                "Перезагрузите прошивку"};
    if (fixed.contains(label)) return;
    for (const std::string lead : {"Текущая версия прошивки ", "Перезагрузите прошивку "}) {
        // Five version bytes follow, one character each.
        if (startsWith(label, lead) && codePoints(label.substr(lead.size())) == 5) return;
    }
    brokenProperty("status line \"" + label + "\"");
}

void checkBattery(const std::string& text) {
    if (text.empty()) return;
    const std::string unit = "мВ";
    const std::string digits = text.size() > unit.size() ? text.substr(0, text.size() - unit.size()) : "";
    if (digits.empty() || digits.size() > 5 || text.substr(digits.size()) != unit ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        brokenProperty("battery text \"" + text + "\"");
    }
}

void checkSerial(const std::string& text) {
    if (text.empty() || text == "0000") return;
    if (text.size() != 24 || text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        brokenProperty("serial text \"" + text + "\"");
}

void checkLog(const std::vector<std::string>& log) {
    static const std::set<std::string> allowed = [] {
        std::set<std::string> lines = {"Сбой чтения", "Сбой записи", "Повтор записи"};
        for (const int code : {9, 20, 45, 71, 75}) {
            lines.insert("Ошибка протокола " + std::to_string(code));
            lines.insert("команда " + std::to_string(code));
        }
        return lines;
    }();
    for (const std::string& line : log)
        if (!allowed.contains(line)) brokenProperty("log line \"" + line + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    kt17::test::ProtocolStack stack;
    kt17::test::GarbageDevice device(stack.buffers, kt17::fuzz::pickFrom(input));
    kt17::PollingCycle cycle(stack.link, stack.buffers, stack.exchange, stack.cells, stack.view);
    stack.link.ActiveDevice = &device;
    for (int tick = 0; tick < 4 && input.remaining_bytes() > 0; ++tick) {
        // Now and then a device event in between has cleared the serial flag.
        if (input.ConsumeBool()) stack.link.SerialRead = false;
        stack.view.timer2.setEnabled(true);
        stack.view.timer3.setEnabled(true);
        try {
            cycle.Timer1Timer();
        } catch (...) {
            brokenProperty("the tick raised");
        }
        if (device.outOfBounds) brokenProperty("memory handed to the device is not a buffer of its length");
        if (stack.view.timer2.enabled() || stack.view.timer3.enabled())
            brokenProperty("the tick left an update timer on");
        if (!stack.boxes.shown.empty()) brokenProperty("the tick showed a box");
        for (const auto pause : stack.pause.pauses)
            if (pause != std::chrono::milliseconds(10)) brokenProperty("a pause other than 10 ms");
        if (!stack.link.LinkPolled) brokenProperty("the tick did not mark the link polled");
        checkStatusLine(stack.view.label1);
        checkBattery(stack.view.l3);
        checkSerial(stack.view.e1);
        checkLog(stack.view.log);
    }
    return 0;
}

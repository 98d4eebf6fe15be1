/*
 * Asks a connected instrument on each tick for its state, battery value and version, then its
 * calibration cell, and shows the results as they come. Answers are read from the shared InReport,
 * from index 1 on, before the next exchange is made. A step that ends the tick leaves the later
 * fields on screen untouched. link_.Readings carries the state from the first read to the version
 * line, and SerialRead keeps later ticks from asking for the serial number again.
 */
#include "status/polling_cycle.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "status/numeric_test.h"
#include "status/status_texts.h"

namespace kt17 {

namespace {

constexpr std::uint8_t kWriteNumberArg = 0x82;
constexpr std::uint8_t kAnyVersion = 0xFF;
constexpr std::uint8_t kNoVerify = 0;
constexpr std::size_t kSerialLength = 12;

const std::string kConnectDevice = "Подключите устройство ";
const std::string kChargeBattery = "Зарядите батарею";
const std::string kCurrentVersion = "Текущая версия прошивки ";
const std::string kReloadFirmware = "Перезагрузите прошивку";
const std::string kReloadVersion = "Перезагрузите прошивку ";  // followed by the version
const std::string kNoSerial = "0000";

}  // namespace

PollingCycle::PollingCycle(LinkState& link, ReportBuffers& buffers, CommandExchange& exchange,
                           CellOps& cells, FormView& view)
    : link_(link), buffers_(buffers), exchange_(exchange), cells_(cells), view_(view) {}

void PollingCycle::Timer1Timer() {
    // Set before the device check, so a tick that finds no device counts as a poll too.
    link_.LinkPolled = true;
    if (link_.ActiveDevice == nullptr) {
        view_.setLabel1(kConnectDevice);
        view_.setB1Enabled(false);
        return;
    }
    view_.setLabel1("");
    view_.Timer2().setEnabled(false);
    view_.Timer3().setEnabled(false);
    // Readings of an earlier connection say nothing about this one.
    if (!link_.SerialRead) link_.Readings = {};

    const std::optional<VersionBytes> version = readUpToVersion();
    if (!version) return;
    // A version that fails its test ends the tick here, and C1 keeps its earlier mark.
    if (!showVersionLine(*version)) return;
    showCalibration();
}

std::optional<PollingCycle::VersionBytes> PollingCycle::readUpToVersion() {
    // The instrument may go at any moment; whatever was shown before that stays.
    try {
        if (!cells_.ReadCell(cellFirmwareState, 1)) return std::nullopt;
        link_.Readings.firmwareState = buffers_.InReport[1];
        showBattery();
        buffers_.OutReport[report::Arg1] = kWriteNumberArg;
        exchange_.DeviceCommand(cmdWriteNumber, kNoVerify);
        if (readSerialOnce() == Outcome::EndTick) return std::nullopt;
        // Reached only after the state, battery and serial steps got through; a tick that ends
        // sooner leaves B1 as it was.
        view_.setB1Enabled(true);
        return readVersion();
    } catch (...) {
        return std::nullopt;
    }
}

void PollingCycle::showBattery() {
    exchange_.DeviceCommand(cmdReadBattery, kNoVerify);
    const auto& in = buffers_.InReport;
    const auto raw = static_cast<std::uint16_t>(in[1] * 256 + in[2]);
    const double millivolts = BatteryMillivolts(raw);
    // A raw 3405 (bytes 0x0D, 0x4D) gives about 3599.9 mV and asks for charging; 3406 gives about
    // 3601.0 mV and does not.
    if (!(millivolts >= kLowBatteryMillivolts)) view_.setLabel1(kChargeBattery);
    view_.setL3(BatteryText(millivolts));
}

PollingCycle::Outcome PollingCycle::readSerialOnce() {
    if (link_.SerialRead) return Outcome::Continue;
    // Marked before asking, so a connection is asked at most once whatever the answer.
    link_.SerialRead = true;
    // A command that returns false shows the placeholder and lets the tick go on, while a status
    // of 1 ends the tick with E1 unwritten.
    if (!exchange_.DeviceCommand(cmdReadSerial, kNoVerify)) {
        view_.setE1(kNoSerial);
        return Outcome::Continue;
    }
    if (buffers_.Status() == 1) return Outcome::EndTick;
    // Byte 0 is skipped; the 12 bytes after it give 24 characters, 0x12 appearing as 21.
    link_.Readings.serial = SerialText(std::span<const std::uint8_t>(buffers_.InReport).subspan(1, kSerialLength));
    view_.setE1(link_.Readings.serial);
    return Outcome::Continue;
}

PollingCycle::VersionBytes PollingCycle::readVersion() {
    buffers_.OutReport[report::Arg1] = kAnyVersion;
    buffers_.OutReport[report::Arg2] = kAnyVersion;
    buffers_.OutReport[report::Arg3] = kAnyVersion;
    exchange_.DeviceCommand(cmdReadVersion, kNoVerify);
    VersionBytes version{};
    for (std::size_t i = 0; i < version.size(); ++i) version[i] = buffers_.InReport[1 + i];
    return version;
}

bool PollingCycle::showVersionLine(const VersionBytes& version) {
    // The 2nd, 4th and 5th characters: for F1.19 they read 119.
    const char testText[] = {static_cast<char>(version[1]), static_cast<char>(version[3]),
                             static_cast<char>(version[4])};
    bool passes = false;
    try {
        // The array has no closing zero, so its length is passed. The 1st and 3rd characters are
        // not looked at: X1?19 passes just as F1.19 does.
        passes = PassesNumericTest(std::string_view(testText, sizeof testText));
    } catch (...) {
        passes = false;
    }
    if (!passes) {
        // Keeps the version of an earlier tick from outliving a failed test.
        link_.Readings.firmwareVersion.clear();
        view_.setLabel1(kReloadFirmware);
        return false;
    }
    link_.Readings.firmwareVersion = Latin1ToUtf8(version);
    // The state this tick read: nothing between that read and here runs other handlers.
    const std::string& lead = link_.Readings.firmwareState == kFirmwareValid ? kCurrentVersion : kReloadVersion;
    view_.setLabel1(lead + link_.Readings.firmwareVersion);
    return true;
}

void PollingCycle::showCalibration() {
    cells_.ReadCell(cellCalibration, 2);
    const auto& in = buffers_.InReport;
    // Low byte first, the reverse of the battery value: bytes 1, 0 make 1 here but would make 256
    // there.
    const auto word = static_cast<std::uint16_t>(in[1] + in[2] * 256);
    view_.setC1Checked(word == kCalibrationOn);
}

}  // namespace kt17

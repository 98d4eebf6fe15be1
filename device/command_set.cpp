#include "device/command_set.h"

#include <chrono>

namespace kt17 {

namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kCellBank = 10;  // Arg1 of both cell commands
constexpr std::chrono::milliseconds kAfterCellWrite = 5ms;

void addressCells(ReportBuffers& buffers, std::uint16_t address, std::uint8_t count) {
    auto& out = buffers.OutReport;
    out[report::Arg1] = kCellBank;
    out[report::Arg2] = static_cast<std::uint8_t>(address >> 8);
    out[report::Arg3] = static_cast<std::uint8_t>(address & 0xFF);
    out[report::Arg4] = count;
}

}  // namespace

CellOps::CellOps(CommandExchange& exchange, Pause& pause) : exchange_(exchange), pause_(pause) {}

bool CellOps::ReadCell(std::uint16_t address, std::uint8_t count) {
    addressCells(exchange_.buffers(), address, count);
    try {
        return exchange_.DeviceCommand(cmdReadCells, 0);
    } catch (...) {
        // The caller's step goes on as after a failed read; the exchange has
        // said all there is to say.
        return false;
    }
}

bool CellOps::WriteCellByte(std::uint16_t address, std::uint8_t value) {
    addressCells(exchange_.buffers(), address, 1);
    exchange_.buffers().OutReport[report::Data] = value;
    lastWriteOk_ = false;
    try {
        lastWriteOk_ = exchange_.DeviceCommand(cmdWriteCells, 1);
        pause_.pause(kAfterCellWrite);
    } catch (...) {
        return false;
    }
    return true;
}

}  // namespace kt17

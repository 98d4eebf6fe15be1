/*
 * Plays the device's side of a command exchange. onSetFeature() brings the report to a 25-byte
 * frame, records it and has run() carry the command out at once, leaving the result in answer_.
 * onGetFeature() then returns copies of that frame until the next command replaces it. Busy and
 * scripted statuses are laid over the copy, so they change how finished a command looks and not
 * what it did. Fault counters set by a test are used up one by one as they take effect.
 */
#include "sim/sim_instrument.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kt17::sim {

namespace {

// A transfer costs what it is set to cost, not what the scheduler makes of a
// short sleep (which overshoots by tens of microseconds): sleep most of it,
// then wait out the rest.
void SpendTransferTime(std::chrono::microseconds cost) {
    if (cost.count() <= 0) return;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + cost;
    constexpr auto kSchedulerSlack = std::chrono::microseconds(120);
    // A cost of 500 microseconds sleeps for 380 and yields through the rest; one of 100 is spent
    // yielding from the start.
    if (cost > kSchedulerSlack) std::this_thread::sleep_for(cost - kSchedulerSlack);
    while (Clock::now() < deadline) std::this_thread::yield();
}

// Command codes as the instrument knows them.
constexpr std::uint8_t kReadSerial = 9;
constexpr std::uint8_t kReadOptions = 19;
constexpr std::uint8_t kWriteNumber = 20;
constexpr std::uint8_t kErasePages = 25;
constexpr std::uint8_t kReadBattery = 45;
constexpr std::uint8_t kWriteCells = 63;
constexpr std::uint8_t kWriteBlock = 68;
constexpr std::uint8_t kReadCells = 71;
constexpr std::uint8_t kReadVersion = 75;

constexpr std::size_t kArg1 = 1;
constexpr std::size_t kArg2 = 2;
constexpr std::size_t kArg3 = 3;
constexpr std::size_t kArg4 = 4;
constexpr std::size_t kData = 5;
constexpr std::size_t kDataLength = 16;
constexpr std::size_t kStatus = 24;
constexpr std::size_t kAnswerBytes = 23;  // bytes 1..23 of a frame
constexpr std::size_t kBlockLength = 16;
constexpr std::uint8_t kEraseDone = 0xFF;

constexpr std::uint16_t kFirmwareStateCell = 254;
constexpr std::uint16_t kCalibrationCell = 252;
constexpr std::uint8_t kErasedCell = 0xFF;

// Adds up the four argument bytes and the sixteen data bytes, leaving out byte 0 and the command
// code. Twenty bytes of 255 make 5100, so the sum fits 16 bits with room to spare.
std::uint16_t blockSum(const SimInstrument::Frame& command) {
    unsigned sum = 0;
    for (std::size_t i = kArg1; i <= kArg4; ++i) sum += command[i];
    for (std::size_t i = 0; i < kDataLength; ++i) sum += command[kData + i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

}  // namespace

// Below 0x6000 a boot-loader-like pattern; above it an "old firmware" whose
// bytes are neither 0xFF nor any plausible image, so a block programmed
// without the erase before it (flash &= data) shows as a wrong flash.
std::uint8_t SimInstrument::initialFlashByte(std::size_t address) {
    if (address < kProtectedEnd) return static_cast<std::uint8_t>((address * 13u + 0xB0u) & 0xFFu);
    // At 0x6000 this gives 0x5A and at 0x6001 0x5D. The final mask keeps the top bit clear, which
    // is why no byte here can be 0xFF.
    return static_cast<std::uint8_t>(((address >> 3) ^ (address * 7u) ^ 0x5Au) & 0x7Fu);
}

SimInstrument::SimInstrument() : flash_(kFlashSize) {
    for (std::size_t a = 0; a < kFlashSize; ++a) flash_[a] = initialFlashByte(a);
    serial = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    cells_[kFirmwareStateCell] = 1;
    cells_[kCalibrationCell] = 0x33;
    cells_[kCalibrationCell + 1] = 0x11;
}

std::uint8_t SimInstrument::cell(std::uint16_t address) const {
    const auto found = cells_.find(address);
    return found == cells_.end() ? kErasedCell : found->second;
}

void SimInstrument::setCell(std::uint16_t address, std::uint8_t value) { cells_[address] = value; }

void SimInstrument::answerBusy(int n, std::uint8_t busyValue) {
    busy_ = n;
    busyValue_ = busyValue;
}

// Also switches erase failure on. The chosen bytes outlast failErase(false) and are used again if
// failure is turned back on.
void SimInstrument::failEraseWith(std::uint8_t first, std::uint8_t second) {
    failErase_ = true;
    eraseFailAnswer_ = {first, second};
}

void SimInstrument::sendInputReport(std::vector<std::uint8_t> report) {
    const std::lock_guard lock(inputMutex_);
    inputReports_.push_back(std::move(report));
}

std::optional<std::vector<std::uint8_t>> SimInstrument::takeInputReport() {
    const std::lock_guard lock(inputMutex_);
    if (inputReports_.empty()) return std::nullopt;
    std::vector<std::uint8_t> report = std::move(inputReports_.front());
    inputReports_.pop_front();
    return report;
}

bool SimInstrument::onSetFeature(std::span<const std::uint8_t> report) {
    SpendTransferTime(delay_);
    // A failed set has cost its transfer time but leaves no other trace: it is not added to
    // received(), no command runs, and the previous answer stays available to later gets.
    if (failSets_ > 0) {
        --failSets_;
        return false;
    }
    // A report shorter than the frame reaches the instrument as zeros past
    // its end; one longer is cut at the frame.
    Frame command{};
    std::copy_n(report.begin(), std::min(report.size(), command.size()), command.begin());
    received_.push_back(command);
    run(command);
    return true;
}

int SimInstrument::onGetFeature(std::span<std::uint8_t> report) {
    SpendTransferTime(delay_);
    if (failGets_ > 0) {
        --failGets_;
        return -1;
    }
    // Working on a copy keeps the real status in answer_ for the get that follows the last busy
    // one. Scripted statuses go first and do not use up the busy count; a failed get above uses up
    // neither.
    Frame frame = answer_;
    if (!scriptedStatus_.empty()) {
        frame[kStatus] = scriptedStatus_.front();
        scriptedStatus_.pop_front();
    } else if (busy_ > 0) {
        --busy_;
        frame[kStatus] = busyValue_;
    }
    // The shorter of the caller's buffer and the set report length wins, and a negative length
    // counts as 0. With both at 33, the 25 frame bytes are followed by 8 zeros and 33 is returned.
    const std::size_t length =
        std::min(report.size(), static_cast<std::size_t>(std::max(reportLength_, 0)));
    std::fill_n(report.begin(), length, std::uint8_t{0});
    std::copy_n(frame.begin(), std::min(length, frame.size()), report.begin());
    return static_cast<int>(length);
}

void SimInstrument::finishWith(std::uint8_t code) {
    switch (finish_) {
        case Finish::Zero: answer_[kStatus] = 0; break;
        case Finish::One: answer_[kStatus] = 1; break;
        case Finish::EchoCode: answer_[kStatus] = code; break;
    }
}

void SimInstrument::echoData(const Frame& command) {
    std::copy_n(command.begin() + kData, kDataLength, answer_.begin() + kData);
    // Flipping the lowest bit turns a first byte of 0x40 into 0x41. This touches the echo alone:
    // cells or flash already hold the data as it was sent.
    if (wrongEcho_ > 0) {
        --wrongEcho_;
        answer_[kData] = static_cast<std::uint8_t>(answer_[kData] ^ 0x01);
    }
}

// Works in whole pages: 0x6000 / 2048 makes page 12 the first that may be erased, and 0x20000 /
// 2048 gives 64 pages, so 12 with a count of 52 is the widest range accepted. A range that is
// partly outside is refused as a whole, with nothing erased.
bool SimInstrument::erase(std::size_t firstPage, std::size_t pageCount) {
    const std::size_t protectedPages = kProtectedEnd / kPageSize;
    const std::size_t pages = kFlashSize / kPageSize;
    if (failErase_ || firstPage < protectedPages || firstPage + pageCount > pages) return false;
    std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(firstPage * kPageSize),
                pageCount * kPageSize, std::uint8_t{0xFF});
    ++erases_;
    return true;
}

bool SimInstrument::program(const Frame& command) {
    // The address comes high byte first: 0x01, 0x20, 0x00 is 0x12000.
    const std::size_t address = static_cast<std::size_t>(command[kArg1]) << 16 |
                                static_cast<std::size_t>(command[kArg2]) << 8 | command[kArg3];
    // Checked before the damaged-block counter, so a block refused for its address does not use up
    // a wrong sum that a test has asked for.
    if (address < kProtectedEnd || address + kBlockLength > kFlashSize) return false;
    if (wrongSum_ > 0) {
        // A block that arrived damaged: the instrument does not take it.
        --wrongSum_;
        return false;
    }
    // Programming can clear bits but not set them: 0x0F written over an erased 0xFF gives 0x0F,
    // while over an old 0x5A it gives 0x0A.
    for (std::size_t i = 0; i < kBlockLength; ++i)
        flash_[address + i] = static_cast<std::uint8_t>(flash_[address + i] & command[kData + i]);
    ++blocksWritten_;
    return true;
}

void SimInstrument::run(const Frame& command) {
    // The command code travels in the byte that carries the status in the answer.
    const std::uint8_t code = command[kStatus];
    // Clearing first keeps bytes of the previous command's answer from showing through in this
    // one.
    answer_.fill(0);
    switch (code) {
        case kReadSerial:
            std::copy(serial.begin(), serial.end(), answer_.begin() + 1);
            break;
        case kReadOptions:
            answer_[4] = optionByte;
            break;
        case kWriteNumber:
            lastNumber_ = command[kArg1];
            break;
        case kErasePages:
            if (erase(command[kArg1], command[kArg2])) {
                answer_[1] = kEraseDone;
                answer_[2] = kEraseDone;
            } else {
                answer_[1] = eraseFailAnswer_[0];
                answer_[2] = eraseFailAnswer_[1];
            }
            break;
        case kReadBattery:
            // 3800 is 0x0ED8 and goes out as 0x0E, 0xD8.
            answer_[1] = static_cast<std::uint8_t>(batteryRaw >> 8);
            answer_[2] = static_cast<std::uint8_t>(batteryRaw & 0xFF);
            break;
        case kWriteCells: {
            const std::uint16_t address = static_cast<std::uint16_t>(command[kArg2] << 8 | command[kArg3]);
            // The length byte can say up to 255, but the frame carries 16 data bytes, so a larger
            // count is cut there. Addresses wrap from 0xFFFF to 0.
            const std::size_t count = std::min<std::size_t>(command[kArg4], kDataLength);
            for (std::size_t i = 0; i < count; ++i) {
                const auto at = static_cast<std::uint16_t>(address + i);
                cells_[at] = command[kData + i];
                cellWrites_.emplace_back(at, command[kData + i]);
            }
            echoData(command);
            break;
        }
        case kWriteBlock: {
            const std::uint16_t sum = blockSum(command);
            const bool taken = program(command);
            // A refused block answers with the complement, which differs from the true sum in
            // every bit and so cannot pass for it. A sum of 0x0123 goes out low byte first as
            // 0x23, 0x01; refused, it is 0xFEDC, sent as 0xDC, 0xFE.
            const std::uint16_t answered = taken ? sum : static_cast<std::uint16_t>(~sum);
            answer_[1] = static_cast<std::uint8_t>(answered & 0xFF);
            answer_[2] = static_cast<std::uint8_t>(answered >> 8);
            echoData(command);
            // Called with the block stored and the sum and echo in place. If the hook unplugs the
            // device, this set still succeeds and the handle's later calls fail.
            if (taken && blockHook_) blockHook_(blocksWritten_);
            break;
        }
        case kReadCells: {
            const std::uint16_t address = static_cast<std::uint16_t>(command[kArg2] << 8 | command[kArg3]);
            // Capped at 23 so that cell values stop short of the status byte at 24.
            const std::size_t count = std::min<std::size_t>(command[kArg4], kAnswerBytes);
            for (std::size_t i = 0; i < count; ++i)
                answer_[1 + i] = cell(static_cast<std::uint16_t>(address + i));
            break;
        }
        case kReadVersion:
            std::copy(version.begin(), version.end(), answer_.begin() + 1);
            break;
        default:
            // A code the instrument does not know finishes at once with nothing
            // to say, whatever the finishing rule.
            answer_[kStatus] = 0;
            return;
    }
    // Comes last because the status byte is the only part of the answer that depends on the
    // finishing rule.
    finishWith(code);
}

}  // namespace kt17::sim

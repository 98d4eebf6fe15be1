#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/sim_peripheral.h"

namespace kt17::sim {

// The instrument's side of the feature-report protocol, modelled well enough
// to run the whole tool against it: flash with 2 KiB pages (erase sets 0xFF,
// programming only clears bits, nothing below 0x6000 ever changes),
// configuration cells, serial number, battery, version and option bytes, and
// the status byte. Its second face lets a test script faults and read back
// what the instrument ended up holding.
//
// A command runs when its report is set; the answer frame is what the
// following gets return. Answer bytes a command does not name are 0; a code
// the instrument does not know is answered with zeros and status 0.
//
// At start the flash holds a boot pattern below 0x6000 and an "old firmware"
// above it (initialFlashByte), never 0xFF, so a block programmed without an
// erase before it leaves the flash different from the image. The serial
// number is 12 34 56 78 9A BC DE F0 01 23 45 67, the firmware-state cell 1
// (valid), the calibration cells 0x33 0x11 (on); cells never written read
// 0xFF.
class SimInstrument : public SimPeripheral {
public:
    static constexpr std::size_t kFlashSize = 0x20000;
    static constexpr std::size_t kPageSize = 2048;
    static constexpr std::size_t kProtectedEnd = 0x6000;  // boot area, never changed
    using Frame = std::array<std::uint8_t, 25>;

    // How a finished command reports itself in the status byte.
    enum class Finish { Zero, One, EchoCode };

    SimInstrument();

    // The flash byte at address before anything was erased or programmed.
    static std::uint8_t initialFlashByte(std::size_t address);

    // --- what the instrument holds (set by tests before, read after) ---
    std::array<std::uint8_t, 12> serial{};
    std::uint16_t batteryRaw = 3800;                    // sent high byte first
    std::array<std::uint8_t, 5> version{'F', '1', '.', '1', '9'};
    std::uint8_t optionByte = 0xE0;                     // InReport[4] of the options read
    std::span<const std::uint8_t> flash() const { return flash_; }
    std::uint8_t cell(std::uint16_t address) const;
    void setCell(std::uint16_t address, std::uint8_t value);
    // Every value written to a cell, in order: (address, value).
    const std::vector<std::pair<std::uint16_t, std::uint8_t>>& cellWrites() const { return cellWrites_; }
    std::optional<std::uint8_t> lastNumber() const { return lastNumber_; }  // Arg1 of cmdWriteNumber
    int blocksWritten() const { return blocksWritten_; }  // accepted cmdWriteBlock commands
    int erases() const { return erases_; }
    // Every report the instrument received, all 25 bytes, in order.
    const std::vector<Frame>& received() const { return received_; }
    void clearReceived() { received_.clear(); }

    // --- test face ---
    void setFinish(Finish finish) { finish_ = finish; }
    // The next n gets answer busy (status busyValue, which must not be a
    // command code) before the answer itself.
    void answerBusy(int n, std::uint8_t busyValue = 5);
    // Status bytes to answer, one per get, before the normal rule applies
    // again (a scripted conversation).
    void scriptStatuses(std::deque<std::uint8_t> statuses) { scriptedStatus_ = std::move(statuses); }
    void failNextSets(int n) { failSets_ = n; }
    void failNextGets(int n) { failGets_ = n; }
    void echoWrongData(int n) { wrongEcho_ = n; }   // next n verified answers carry altered Data
    // The next n blocks arrive damaged: not programmed, answered with a wrong
    // sum (as is every block below 0x6000 or past the end of flash).
    void answerWrongSum(int n) { wrongSum_ = n; }
    // Erases fail while set (nothing is erased; the answer is 0x00 0x00 unless
    // failEraseWith chose other bytes). Erases that touch pages below 12 or
    // past the end always fail.
    void failErase(bool fail) { failErase_ = fail; }
    void failEraseWith(std::uint8_t first, std::uint8_t second);
    // A delay spent inside every set and get, as a real transfer costs.
    void setTransferDelay(std::chrono::microseconds delay) { delay_ = delay; }
    // Called after each accepted block with the count so far (e.g. to unplug).
    // It runs inside the set, with the simulated backend's lock held.
    void onBlockWritten(std::function<void(int)> hook) { blockHook_ = std::move(hook); }
    // Queues an input report for the reader; safe from any thread.
    void sendInputReport(std::vector<std::uint8_t> report);
    void setFeatureReportLength(int length) { reportLength_ = length; }

    // --- SimPeripheral ---
    int featureReportLength() const override { return reportLength_; }
    bool onSetFeature(std::span<const std::uint8_t> report) override;
    int onGetFeature(std::span<std::uint8_t> report) override;
    std::optional<std::vector<std::uint8_t>> takeInputReport() override;

private:
    void run(const Frame& command);
    void finishWith(std::uint8_t code);
    void echoData(const Frame& command);
    bool erase(std::size_t firstPage, std::size_t pageCount);
    bool program(const Frame& command);

    std::vector<std::uint8_t> flash_;
    std::map<std::uint16_t, std::uint8_t> cells_;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> cellWrites_;
    std::optional<std::uint8_t> lastNumber_;
    int blocksWritten_ = 0;
    int erases_ = 0;
    std::vector<Frame> received_;
    Frame answer_{};
    Finish finish_ = Finish::Zero;
    int busy_ = 0;
    std::uint8_t busyValue_ = 5;
    std::deque<std::uint8_t> scriptedStatus_;
    int failSets_ = 0;
    int failGets_ = 0;
    int wrongEcho_ = 0;
    int wrongSum_ = 0;
    bool failErase_ = false;
    std::array<std::uint8_t, 2> eraseFailAnswer_{0x00, 0x00};
    std::chrono::microseconds delay_{0};
    std::function<void(int)> blockHook_;
    // A test queues input reports from its own thread while the backend's
    // reader takes them, so the queue is the one part with a lock of its own.
    std::mutex inputMutex_;
    std::deque<std::vector<std::uint8_t>> inputReports_;
    int reportLength_ = 25;
};

}  // namespace kt17::sim

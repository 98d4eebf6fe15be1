/*
 * Feeds one command at a time to the exchange and lets drawn numbers decide what the device behind
 * it does. Each transfer is counted and its memory compared with the shared report buffers and the
 * last length reported, so the length query has to come before a transfer. A call first snapshots
 * the buffers and clears the recorders, then runs the command, then compares what was recorded
 * with fixed limits. Breaches are gathered as text instead of stopping at the first one.
 */
#include "tests/protocol/garbage_exchange.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace kt17::test {

using namespace std::chrono_literals;

// Out of 100 rolls, 85 give 25, three give 0, three give -1, four give 1 to 24 and five give 26 to
// 65. The result is kept because check() measures the next transfer against it.
int GarbageDevice::featureReportLength() {
    const int roll = pick_(0, 99);
    if (roll < 85) reported_ = 25;
    else if (roll < 88) reported_ = 0;
    else if (roll < 91) reported_ = -1;
    else if (roll < 95) reported_ = pick_(1, 24);
    else reported_ = pick_(26, 65);
    return reported_;
}

// The count goes up before the draw, so a dropped set still counts towards the limits in call().
// Eight of ten sets get through.
bool GarbageDevice::setFeature(std::span<const std::uint8_t> report) {
    ++sets;
    check(report.data(), buffers_.OutReport.data(), report.size());
    return pick_(0, 9) >= 2;
}

bool GarbageDevice::getFeature(std::span<std::uint8_t> report) {
    ++gets;
    check(report.data(), buffers_.InReport.data(), report.size());
    // Three of ten reads fail, and about half of those overwrite the buffer first.
    if (pick_(0, 9) < 3) {
        if (pick_(0, 1) == 0) scribble(report);  // a failed read may leave anything behind
        return false;
    }
    scribble(report);
    // The size test keeps the copy inside a short report. It comes after scribble(), which would
    // otherwise overwrite the echo.
    if (report.size() > report::Data + report::DataLength && pick_(0, 1) == 0)
        std::copy_n(buffers_.OutReport.begin() + report::Data, report::DataLength, report.begin() + report::Data);
    // Written last, so neither the random bytes nor the echo decides the status.
    if (report.size() > report::Status) report[report::Status] = status();
    return true;
}

// The span must start at the buffer itself; a copy with equal bytes fails. After a reported 0 or
// -1 no size can pass, so a transfer then sets the flag, which call() does not clear.
void GarbageDevice::check(const std::uint8_t* given, const std::uint8_t* buffer, std::size_t size) {
    if (given != buffer || size == 0 || size > kReportLength || static_cast<int>(size) != reported_)
        outOfBounds = true;
}

void GarbageDevice::scribble(std::span<std::uint8_t> report) {
    // Two draws make the whole answer, so that a fuzzer's input buys many
    // transfers: how many bytes come, and the seed of what they are.
    const auto delivered = static_cast<std::size_t>(pick_(0, static_cast<int>(report.size())));
    // The + 1 keeps a draw of 0 from giving state 0, which the shifts and xors below could never
    // leave.
    auto state = static_cast<std::uint32_t>(pick_(0, 0xFFFF)) * 2654435761u + 1u;
    for (std::size_t i = 0; i < delivered; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        report[i] = static_cast<std::uint8_t>(state >> 24);
    }
}

// Cases 4 and 5 share the default, so a third of the draws may be any byte.
std::uint8_t GarbageDevice::status() {
    switch (pick_(0, 5)) {
        case 0: return 0;
        case 1: return 1;
        case 2: return buffers_.OutReport[report::Code];
        case 3: return 5;
        default: return static_cast<std::uint8_t>(pick_(0, 255));
    }
}

// The members are built in the order pick_, stack_, device_, so device_ copies the stored pick_,
// not the moved-from argument, and refers to buffers that already exist.
GarbageExchange::GarbageExchange(Pick pick) : pick_(std::move(pick)), device_(stack_.buffers, pick_) {
    stack_.link.ActiveDevice = &device_;
}

std::vector<std::string> GarbageExchange::call(std::uint8_t code, std::uint8_t verify) {
    ReportBuffers& buffers = stack_.buffers;
    const auto outBefore = buffers.OutReport;
    const std::uint8_t echoBefore = buffers.EchoMismatch;
    // Makes the limits below apply to this call alone.
    device_.sets = device_.gets = 0;
    stack_.pause.pauses.clear();
    stack_.view.log.clear();
    stack_.boxes.shown.clear();

    const bool ok = stack_.exchange.DeviceCommand(code, verify);

    std::vector<std::string> wrong;
    const auto expect = [&wrong](bool holds, const std::string& what) {
        if (!holds) wrong.push_back(what);
    };
    const bool verified = verify == 1;
    expect(!device_.outOfBounds, "memory handed to the device is not a buffer of its reported length");
    expect(device_.sets <= (verified ? 8 : 2), std::to_string(device_.sets) + " sets");
    expect(device_.gets <= (verified ? 12 : 9), std::to_string(device_.gets) + " gets");
    expect(device_.sets + device_.gets <= (verified ? 20 : 11), "too many transfers");
    expect(stack_.pause.count() <= (verified ? 13 : 10), std::to_string(stack_.pause.count()) + " pauses");
    expect(std::all_of(stack_.pause.pauses.begin(), stack_.pause.pauses.end(), [](auto p) { return p == 10ms; }),
           "a pause other than 10 ms");
    expect(stack_.view.log.size() <= (verified ? 12u : 4u), std::to_string(stack_.view.log.size()) + " log lines");
    expect(stack_.boxes.shown.size() <= (verified ? 1u : 0u), "too many boxes");

    // The code is part of the text: during code 9 a line naming command 19 is reported as wrong.
    const std::set<std::string> allowed = {"Сбой чтения", "Ошибка протокола " + std::to_string(code),
                                           "команда " + std::to_string(code), "Сбой записи", "Повтор записи"};
    for (const auto& line : stack_.view.log) expect(allowed.count(line) == 1, "log line \"" + line + "\"");

    // Built from the snapshot, so argument and data bytes the caller set must survive. The id and
    // code are expected even if no transfer took place.
    auto expectedOut = outBefore;
    expectedOut[report::ReportId] = 0;
    expectedOut[report::Code] = code;
    expect(buffers.OutReport == expectedOut, "OutReport changed beyond its report id and code");

    if (ok) {
        sawTrue = true;
        expect(buffers.Status() <= 1, "true with status " + std::to_string(buffers.Status()));
        if (verified) {
            expect(buffers.EchoMismatch == 0, "verified true with EchoMismatch set");
            expect(std::equal(buffers.OutReport.begin() + report::Data,
                              buffers.OutReport.begin() + report::Data + report::DataLength,
                              buffers.InReport.begin() + report::Data),
                   "verified true without the echo of Data");
        }
    } else {
        sawFalse = true;
        // A call that ends on a delivered answer ends on a busy one, unless it
        // gave up on the echo (that answer had finished); after a third
        // failed read the status is whatever that read left.
        if (buffers.LastTransferOk == 1 && stack_.boxes.shown.empty())
            expect(buffers.Status() >= 2, "false on a finished answer");
    }
    if (!verified) expect(buffers.EchoMismatch == echoBefore, "an unverified call changed EchoMismatch");
    // The buffers outlive a call, so InReport may still hold a finished answer from an earlier
    // one; true must not rest on that.
    if (!stack_.exchange.answerReadThisCall()) expect(!ok, "true without an answer read");
    sawBox = sawBox || !stack_.boxes.shown.empty();
    return wrong;
}

}  // namespace kt17::test

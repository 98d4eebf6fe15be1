// Many calls against an instrument that answers garbage over a link that
// drops transfers and reports odd lengths: whatever comes back, a call stays
// within its bounds, says only the exchange's own lines, and touches no byte
// outside the two report buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <span>
#include <string>

#include "device/command_exchange.h"
#include "tests/support/recording_view.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

// A device whose every answer is drawn from a seeded generator. It checks,
// at the only place the exchange hands it memory, that the memory is one of
// the two buffers and no longer than the length it reported.
class GarbageDevice : public ControlledDevice {
public:
    GarbageDevice(ReportBuffers& buffers, unsigned seed) : buffers_(buffers), random_(seed) {}

    int sets = 0;
    int gets = 0;
    std::uint8_t code = 0;
    bool outOfBounds = false;

    int featureReportLength() override {
        const int roll = pick(0, 99);
        if (roll < 85) reported_ = 25;
        else if (roll < 88) reported_ = 0;
        else if (roll < 91) reported_ = -1;
        else if (roll < 95) reported_ = pick(1, 24);
        else reported_ = pick(26, 65);
        return reported_;
    }

    bool setFeature(std::span<const std::uint8_t> report) override {
        ++sets;
        check(report.data(), buffers_.OutReport.data(), report.size());
        return pick(0, 9) >= 2;
    }

    bool getFeature(std::span<std::uint8_t> report) override {
        ++gets;
        check(report.data(), buffers_.InReport.data(), report.size());
        if (pick(0, 9) < 3) {
            if (pick(0, 1) == 0) scribble(report);  // a failed read may leave anything behind
            return false;
        }
        scribble(report);
        if (report.size() > report::Data + report::DataLength && pick(0, 1) == 0)
            std::copy_n(buffers_.OutReport.begin() + report::Data, report::DataLength,
                        report.begin() + report::Data);
        if (report.size() > report::Status) report[report::Status] = status();
        return true;
    }

    std::uint16_t vendorId() const override { return 0xFF4D; }
    std::uint16_t productId() const override { return 0xF524; }
    bool pluggedIn() const override { return true; }
    bool CheckOut() override { return true; }
    bool checkedOut() const override { return true; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    void check(const std::uint8_t* given, const std::uint8_t* buffer, std::size_t size) {
        if (given != buffer || size == 0 || size > kReportLength ||
            static_cast<int>(size) != reported_)
            outOfBounds = true;
    }

    void scribble(std::span<std::uint8_t> report) {
        const auto delivered = static_cast<std::size_t>(pick(0, static_cast<int>(report.size())));
        for (std::size_t i = 0; i < delivered; ++i) report[i] = static_cast<std::uint8_t>(pick(0, 255));
    }

    std::uint8_t status() {
        switch (pick(0, 5)) {
            case 0: return 0;
            case 1: return 1;
            case 2: return code;
            case 3: return 5;
            default: return static_cast<std::uint8_t>(pick(0, 255));
        }
    }

    ReportBuffers& buffers_;
    std::mt19937 random_;
    int reported_ = 0;
};

TEST(ExchangeFuzz, RandomAnswersStayWithinTheBounds) {
    ReportBuffers buffers;
    LinkState link;
    RecordingView view;
    CountingPause pause;
    RecordingBoxes boxes;
    GarbageDevice device(buffers, 20261221u);
    link.ActiveDevice = &device;
    CommandExchange exchange(buffers, link, view, pause, boxes);
    std::mt19937 random(7u);
    const std::uint8_t codes[] = {9, 19, 20, 25, 45, 63, 68, 71, 75};
    bool sawBox = false;
    bool sawTrue = false;
    bool sawFalse = false;

    for (int call = 0; call < 20000; ++call) {
        const std::uint8_t code = codes[random() % std::size(codes)];
        const auto verify = static_cast<std::uint8_t>(random() % 3);  // 2 counts as off
        for (std::size_t i = 1; i < report::Code; ++i)
            if (random() % 4 == 0) buffers.OutReport[i] = static_cast<std::uint8_t>(random());
        const auto outBefore = buffers.OutReport;
        const std::uint8_t echoBefore = buffers.EchoMismatch;
        device.code = code;
        device.sets = device.gets = 0;
        pause.pauses.clear();
        view.log.clear();
        boxes.shown.clear();

        const bool ok = exchange.DeviceCommand(code, verify);
        SCOPED_TRACE("call " + std::to_string(call));

        const bool verified = verify == 1;
        ASSERT_FALSE(device.outOfBounds);
        EXPECT_LE(device.sets, verified ? 8 : 2);
        EXPECT_LE(device.gets, verified ? 12 : 9);
        EXPECT_LE(device.sets + device.gets, verified ? 20 : 11);
        EXPECT_LE(pause.count(), verified ? 13 : 10);
        EXPECT_TRUE(std::all_of(pause.pauses.begin(), pause.pauses.end(), [](auto p) { return p == 10ms; }));
        EXPECT_LE(view.log.size(), verified ? 12u : 4u);
        EXPECT_LE(boxes.shown.size(), verified ? 1u : 0u);

        const std::set<std::string> allowed = {"Сбой чтения", "Ошибка протокола " + std::to_string(code),
                                               "команда " + std::to_string(code), "Сбой записи",
                                               "Повтор записи"};
        for (const auto& line : view.log) EXPECT_TRUE(allowed.count(line)) << line;

        auto expectedOut = outBefore;
        expectedOut[report::ReportId] = 0;
        expectedOut[report::Code] = code;
        EXPECT_EQ(buffers.OutReport, expectedOut);

        if (ok) {
            sawTrue = true;
            EXPECT_LE(buffers.Status(), 1);
            if (verified) {
                EXPECT_EQ(buffers.EchoMismatch, 0);
                EXPECT_TRUE(std::equal(buffers.OutReport.begin() + report::Data,
                                       buffers.OutReport.begin() + report::Data + report::DataLength,
                                       buffers.InReport.begin() + report::Data));
            }
        } else {
            sawFalse = true;
            // A call that ends on a delivered answer ends on a busy one, unless it
            // gave up on the echo (that answer had finished); after a third
            // failed read the status is whatever that read left.
            if (buffers.LastTransferOk == 1 && boxes.shown.empty()) {
                EXPECT_GE(buffers.Status(), 2);
            }
        }
        if (!verified) {
            EXPECT_EQ(buffers.EchoMismatch, echoBefore);
        }
        if (!exchange.answerReadThisCall()) {
            EXPECT_FALSE(ok);
        }
        sawBox = sawBox || !boxes.shown.empty();
    }
    EXPECT_TRUE(sawTrue);
    EXPECT_TRUE(sawFalse);
    EXPECT_TRUE(sawBox);
}

}  // namespace
}  // namespace kt17::test

/*
 * Checks the overlapped reader against a named pipe, without hardware. Each test gets a fresh
 * pipe: the reader owns the server end, and the test writes reports into the client end or closes
 * it. A read gives the byte count, 0 on a time-out or -1 on failure, with lastError telling the
 * last two apart.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/win/overlapped_reader.h"

namespace kt17 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A message pipe stands in for a HID device: each write is one report and
// each read takes one whole. The reader holds the overlapped server end.
class OverlappedReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring name = L"\\\\.\\pipe\\kt17-reader-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(++pipes);
        KernelHandle server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                               4096, 0, nullptr));
        ASSERT_TRUE(server);
        // The server end must exist before this open, which connects at once; no ConnectNamedPipe
        // call is needed for a client that is already there.
        device = KernelHandle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(device);
        reader = std::make_unique<OverlappedReader>(std::move(server), kReportSize);
    }

    void send(const std::vector<std::uint8_t>& report) {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(device.get(), report.data(), static_cast<DWORD>(report.size()), &written, nullptr));
    }

    static constexpr std::size_t kReportSize = 25;
    // Static, because gtest builds a new fixture for each test and the count must go on for the
    // pipe names to differ.
    static inline int pipes = 0;
    KernelHandle device;
    std::unique_ptr<OverlappedReader> reader;
};

TEST_F(OverlappedReaderTest, NothingSentIsATimeOutThatEndsOnTime) {
    std::vector<std::uint8_t> out(64);
    const auto began = Clock::now();
    EXPECT_EQ(reader->read(out, 50), 0);
    const auto took = Clock::now() - began;
    // The bound is 10 ms under the limit asked for, so a wait that ends slightly early still
    // passes.
    EXPECT_GE(took, 40ms);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(reader->lastError(), 0U);
}

TEST_F(OverlappedReaderTest, EachReadTakesOneReportCutToTheCallersBuffer) {
    send({1, 2, 3});
    send({4, 5, 6, 7, 8});
    std::vector<std::uint8_t> out(4, 0xAA);
    EXPECT_EQ(reader->read(out, 1000), 3);
    // Three bytes came, so the fourth keeps its 0xAA filler. The next report has five bytes for a
    // buffer of four: read returns 4.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3, 0xAA}));
    EXPECT_EQ(reader->read(out, 1000), 4);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 5, 6, 7}));
}

TEST_F(OverlappedReaderTest, AReportSentAfterATimeOutArrivesWhole) {
    std::vector<std::uint8_t> out(64);
    ASSERT_EQ(reader->read(out, 20), 0);  // the read was cancelled, not left running
    std::vector<std::uint8_t> report(kReportSize);
    for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(i + 1);
    send(report);
    ASSERT_EQ(reader->read(out, 1000), static_cast<int>(kReportSize));
    EXPECT_TRUE(std::equal(report.begin(), report.end(), out.begin()));
}

TEST_F(OverlappedReaderTest, TheOtherEndGoneIsAnErrorAtOnceEvenWithoutLimit) {
    device.reset();  // as a device pulled out
    std::vector<std::uint8_t> out(64);
    // With -1 there is no time-out to end the wait, so a reader that missed the closed pipe would
    // hang here.
    EXPECT_EQ(reader->read(out, -1), -1);
    EXPECT_NE(reader->lastError(), 0U);
    EXPECT_EQ(reader->read(out, 10), -1);
}

TEST(OverlappedReaderWithoutHandleTest, FailsEveryRead) {
    OverlappedReader reader(KernelHandle{}, 25);
    std::vector<std::uint8_t> out(25);
    EXPECT_EQ(reader.read(out, 10), -1);
    EXPECT_EQ(reader.lastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace kt17

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "device/input_report_reader.h"
#include "device/linux/hid_backend.h"
#include "device/linux/udev_watcher.h"
#include "tests/hidraw/echo_peripheral.h"
#include "tests/hidraw/hidraw_testbed.h"

namespace kt17::hidraw {
namespace {

class HidrawStack : public ::testing::Test {
protected:
    // The peripherals outlive the testbed, which refers to them until it
    // goes; the testbed comes before any udev monitor or backend call.
    EchoPeripheral instrument_;
    std::deque<EchoPeripheral> spares_;
    HidrawTestbed testbed_;
    NativeHidBackend backend_;

    std::unique_ptr<HidDevice> openOnly() {
        const auto devices = backend_.enumerate();
        if (devices.size() != 1) return nullptr;
        return backend_.open(devices.front());
    }
};

TEST_F(HidrawStack, EnumeratesTheInstrumentWithItsIds) {
    EXPECT_TRUE(backend_.enumerate().empty());
    testbed_.plug(instrument_);
    const auto devices = backend_.enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, "/dev/hidraw0");
    EXPECT_EQ(devices[0].vendorId, 0xFF4D);
    EXPECT_EQ(devices[0].productId, 0xF524);
    EXPECT_TRUE(devices[0].identified);
}

TEST_F(HidrawStack, FeatureRoundTripReachesTheDevice) {
    testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->featureReportLength(), 25);

    const auto sent = frame(75);
    ASSERT_TRUE(device->setFeature(sent));
    EXPECT_EQ(instrument_.lastSet(), sent);

    std::vector<std::uint8_t> answer(25, 0xAA);
    answer[0] = 0;
    ASSERT_EQ(device->getFeature(answer), 25);
    auto expected = sent;
    expected[24] = 1;
    EXPECT_EQ(answer, expected);
}

// A shorter buffer than the device's report: the HID layer truncates, and
// nothing past the buffer is written.
TEST_F(HidrawStack, GetIntoShortBufferStaysInside) {
    testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    std::vector<std::uint8_t> storage(30, 0xEE);
    std::span<std::uint8_t> report(storage.data(), 10);
    report[0] = 0;
    EXPECT_EQ(device->getFeature(report), 10);
    for (std::size_t i = 10; i < storage.size(); ++i) EXPECT_EQ(storage[i], 0xEE) << i;
}

TEST_F(HidrawStack, LengthComesFromTheDescriptor) {
    struct Case {
        std::uint8_t featureBytes;
        int expected;
    };
    for (const Case row : {Case{24, 25}, Case{8, 9}, Case{32, 33}, Case{64, 65}}) {
        EmulatedDeviceProfile profile;
        profile.reportDescriptor = EmulatedDeviceProfile::instrumentReportDescriptor(row.featureBytes);
        const int number = testbed_.plug(spares_.emplace_back(), profile);
        const auto device = openOnly();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->featureReportLength(), row.expected) << int{row.featureBytes};
        testbed_.unplug(number);
    }
}

TEST_F(HidrawStack, UnpluggedDeviceFailsEveryTransfer) {
    const int number = testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    const auto listed = backend_.enumerate();
    testbed_.unplug(number);

    EXPECT_FALSE(device->setFeature(frame(9)));
    std::vector<std::uint8_t> answer(25, 0);
    EXPECT_EQ(device->getFeature(answer), -1);
    EXPECT_EQ(device->readInput(answer, 50), -1);
    EXPECT_TRUE(backend_.enumerate().empty());
    EXPECT_EQ(backend_.open(listed.front()), nullptr);
}

TEST_F(HidrawStack, ReadInputTimesOutWhileNothingIsSent) {
    testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    std::vector<std::uint8_t> report(25, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(device->readInput(report, 100), 0);
    EXPECT_GE(clock.elapsed(), 90);
}

std::vector<std::uint8_t> inputReport(std::uint8_t seed) {
    std::vector<std::uint8_t> report(24);
    for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(seed + i);
    return report;
}

// One report per read, whole and in order, as hidraw hands them out; a
// buffer shorter than the report gets its first bytes and the rest is gone.
TEST_F(HidrawStack, ReadInputTakesOneQueuedReportPerCall) {
    const int number = testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    testbed_.queueInputReport(number, inputReport(0x10));
    testbed_.queueInputReport(number, inputReport(0x40));
    testbed_.queueInputReport(number, inputReport(0x70));

    std::vector<std::uint8_t> buffer(64, 0xEE);
    ASSERT_EQ(device->readInput(buffer, 1000), 24);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 24), inputReport(0x10));
    EXPECT_EQ(buffer[24], 0xEE);

    std::vector<std::uint8_t> storage(24, 0xEE);
    const std::span<std::uint8_t> shortBuffer(storage.data(), 10);
    ASSERT_EQ(device->readInput(shortBuffer, 1000), 10);
    const auto second = inputReport(0x40);
    EXPECT_TRUE(std::equal(shortBuffer.begin(), shortBuffer.end(), second.begin()));
    EXPECT_EQ(storage[10], 0xEE);

    ASSERT_EQ(device->readInput(buffer, 1000), 24);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 24), inputReport(0x70));
    EXPECT_EQ(testbed_.pendingInputReports(number), 0);
    EXPECT_EQ(device->readInput(buffer, 50), 0);
}

// A read waiting for a report when the device goes returns at once with an
// error, not at the end of its time-out.
TEST_F(HidrawStack, UnplugEndsAWaitingRead) {
    const int number = testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    auto waiting = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> buffer(64);
        return device->readInput(buffer, 10000);
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    testbed_.unplug(number);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), -1);
}

// The input-report reader on a handle of its own, its UI thread being
// the test's: it hands over the report's bytes, ends by itself when the
// device is unplugged under its wait, and is joined promptly at shutdown.
class HidrawReader : public HidrawStack {
protected:
    // By default the posted tasks queue up for runNextPosted.
    std::unique_ptr<InputReportReader> startReader(InputReportReader::PostToUi postToUi = {}) {
        auto handle = openOnly();
        if (!handle) return nullptr;
        if (!postToUi) {
            postToUi = [this](std::function<void()> task) {
                {
                    const std::lock_guard lock(mutex_);
                    posted_.push_back(std::move(task));
                }
                postedChanged_.notify_all();
            };
        }
        return std::make_unique<InputReportReader>(
            std::move(handle), std::move(postToUi),
            [this](const InputReportReader::Report& report) { reports_.push_back(report); });
    }

    // Runs the next task the reader posted; false when none came in time.
    bool runNextPosted(std::chrono::milliseconds deadline = std::chrono::seconds(2)) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!postedChanged_.wait_for(lock, deadline, [this] { return !posted_.empty(); })) return false;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        return true;
    }

    static bool finishesWithin(const InputReportReader& reader, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!reader.finished()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::mutex mutex_;
    std::condition_variable postedChanged_;
    std::deque<std::function<void()>> posted_;
    std::vector<InputReportReader::Report> reports_;
};

TEST_F(HidrawReader, HandsOverReportsAndEndsWhenTheDeviceGoes) {
    const int number = testbed_.plug(instrument_);
    const auto reader = startReader();
    ASSERT_NE(reader, nullptr);
    testbed_.queueInputReport(number, inputReport(0x21));
    testbed_.queueInputReport(number, inputReport(0x52));
    ASSERT_TRUE(runNextPosted());
    ASSERT_TRUE(runNextPosted());
    EXPECT_EQ(reports_, (std::vector<InputReportReader::Report>{inputReport(0x21), inputReport(0x52)}));

    // Unplugged while it waits in the read: it leaves its loop by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testbed_.unplug(number);
    EXPECT_TRUE(finishesWithin(*reader, std::chrono::seconds(2)));
    EXPECT_FALSE(runNextPosted(std::chrono::milliseconds(50)));
}

// A hand-over that fails (the UI thread's queue refusing the task) ends the
// reader as a read error does, instead of taking the program down.
TEST_F(HidrawReader, AFailedHandOverEndsTheReaderOnly) {
    const int number = testbed_.plug(instrument_);
    const auto reader = startReader([](std::function<void()>) { throw std::runtime_error("queue full"); });
    ASSERT_NE(reader, nullptr);
    testbed_.queueInputReport(number, inputReport(0x44));
    EXPECT_TRUE(finishesWithin(*reader, std::chrono::seconds(2)));
    EXPECT_EQ(testbed_.pendingInputReports(number), 0);
}

TEST_F(HidrawReader, ShutdownJoinsPromptly) {
    const int number = testbed_.plug(instrument_);
    const auto joinTime = [](std::unique_ptr<InputReportReader>& reader) {
        QElapsedTimer clock;
        clock.start();
        reader.reset();
        return clock.elapsed();
    };

    // Waiting in the read.
    auto reader = startReader();
    ASSERT_NE(reader, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LT(joinTime(reader), 1000);

    // Waiting for the UI thread to handle a report: stopping releases it, and
    // the task left behind does nothing once the reader is gone.
    reader = startReader();
    ASSERT_NE(reader, nullptr);
    testbed_.queueInputReport(number, inputReport(0x33));
    {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(postedChanged_.wait_for(lock, std::chrono::seconds(2), [this] { return !posted_.empty(); }));
    }
    EXPECT_LT(joinTime(reader), 1000);
    ASSERT_TRUE(runNextPosted());
    EXPECT_TRUE(reports_.empty());
}

// The kernel hands the same /dev/hidraw0 to the device plugged in again: it
// must not pass for the one that went.
TEST_F(HidrawStack, ReplugGetsANewIdentityOnTheSameNode) {
    const int first = testbed_.plug(instrument_);
    const auto before = backend_.enumerate();
    testbed_.unplug(first);
    const int second = testbed_.plug(instrument_);
    EXPECT_EQ(first, second);
    const auto after = backend_.enumerate();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0].path, after[0].path);
    EXPECT_NE(before[0].identity, after[0].identity);
    EXPECT_EQ(backend_.open(before[0]), nullptr);
    EXPECT_NE(backend_.open(after[0]), nullptr);
}

class HidrawHotplug : public ::testing::TestWithParam<std::string> {
protected:
    HidrawHotplug() : app_(argc_, argv_) {}

    // Runs the event loop until count notifications came or the time is up.
    void waitForChanges(int count) {
        QElapsedTimer clock;
        clock.start();
        while (changes_ < count && clock.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
    EchoPeripheral instrument_;  // outlives the testbed
    HidrawTestbed testbed_;
    int changes_ = 0;
};

TEST_P(HidrawHotplug, WatcherReportsAddAndRemove) {
    auto watcher = UdevWatcher::create(GetParam());
    ASSERT_NE(watcher, nullptr);
    watcher->start([this] { ++changes_; });

    const int number = testbed_.plug(instrument_);
    waitForChanges(1);
    EXPECT_GE(changes_, 1);
    const int afterPlug = changes_;
    testbed_.unplug(number);
    waitForChanges(afterPlug + 1);
    EXPECT_GT(changes_, afterPlug);
}

// The "remove" comes while the device is still in sysfs, so the scan it
// starts may list it still: once the tree has left, one more notification
// follows, and none before.
TEST_P(HidrawHotplug, ARemovalAheadOfSysfsIsNotifiedAgainOnceTheDeviceLeft) {
    auto watcher = UdevWatcher::create(GetParam());
    ASSERT_NE(watcher, nullptr);
    watcher->start([this] { ++changes_; });
    const int number = testbed_.plug(instrument_);
    waitForChanges(1);
    const int afterPlug = changes_;

    testbed_.announceUnplug(number);
    waitForChanges(afterPlug + 1);
    ASSERT_GT(changes_, afterPlug);
    const int afterRemove = changes_;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(changes_, afterRemove);

    testbed_.finishUnplug(number);
    waitForChanges(afterRemove + 1);
    EXPECT_EQ(changes_, afterRemove + 1);
}

INSTANTIATE_TEST_SUITE_P(EventSources, HidrawHotplug, ::testing::Values("udev", "kernel"),
                         [](const auto& row) { return std::string(row.param); });

// Figure, not a check: the cost of one emulated set+get pair.
TEST_F(HidrawStack, CostOfOneSetGetPair) {
    testbed_.plug(instrument_);
    const auto device = openOnly();
    ASSERT_NE(device, nullptr);
    constexpr int kPairs = 500;
    const auto sent = frame(68);
    std::vector<std::uint8_t> answer(25, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) {
        ASSERT_TRUE(device->setFeature(sent));
        ASSERT_EQ(device->getFeature(answer), 25);
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("emulated set+get pair: %.1f us\n", elapsed.count() / kPairs);
}

}  // namespace
}  // namespace kt17::hidraw

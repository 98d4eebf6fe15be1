#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device/command_set.h"
#include "tests/hidraw/hidraw_window_rig.h"
#include "tests/support/qt_test_app.h"
#include "ui/qt/plain_label.h"

namespace kt17::hidraw {
namespace {

using namespace std::chrono_literals;

const std::string kCaption = "Прошивка версии F1.19 для квирон КТ-17";
const std::string kConnected = "Квирон КТ-17 подключен";
const std::string kDisconnected = "Квирон КТ-17 отключен";
const std::string kValidFirmware = "Текущая версия прошивки F1.19";
const std::string kUpdateUnderWay = "Перезагрузите прошивку F1.19";
const std::string kNoDevice = "Подключите устройство ";
const std::string kErased = "Очистка успешно";
const std::string kWritten = "Прошивка успешно";
// The simulated instrument's serial 12 34 56 78 9A BC DE F0 01 23 45 67,
// each byte low digit first; battery raw 3800 x 1.0572434.
const std::string kSerialText = "21436587A9CBED0F10325476";
const std::string kBatteryText = "4017мВ";

void printUpdateTime(const char* what, std::chrono::milliseconds elapsed) {
    std::printf("[hidraw window] %s: whole update %lld ms (%.2f ms per block)\n", what,
                static_cast<long long>(elapsed.count()), static_cast<double>(elapsed.count()) / 6656.0);
    std::fflush(stdout);
}

class HidrawWindow : public ::testing::Test {
protected:
    // What the instrument's hooks and the actions they post record; it
    // outlives the rig, whose teardown may still run a posted action.
    struct Staged {
        std::atomic<bool> unplugged{false};
        std::atomic<bool> otherCame{false};
        std::atomic<int> otherTransfers{-1};
        std::atomic<int> faultsInjected{0};
    } staged_;
    HidrawWindowRig rig_;

    // The instrument plugged in before the tool starts, announced and shown.
    void startWithInstrument() {
        rig_.plugInstrument();
        rig_.start();
        ASSERT_TRUE(rig_.waitForStatus(kValidFirmware)) << "Label1: " << rig_.label1();
    }

    void expectWholeUpdate(const char* what,
                           const std::vector<std::string>& log = {kErased, kWritten}) {
        const auto elapsed = rig_.runUpdate();
        printUpdateTime(what, elapsed);
        EXPECT_FALSE(rig_.updateRunning());
        EXPECT_EQ(rig_.logLines(), log);
        EXPECT_TRUE(rig_.flashEqualsImage());
        EXPECT_EQ(rig_.firmwareState(), 1);
        EXPECT_TRUE(rig_.boxes().shown.empty());
    }
};

TEST_F(HidrawWindow, InstrumentPresentAtStartIsAnnouncedAndShown) {
    // The tool's own choice of notifications works on this path too.
    EXPECT_NE(rig_.hotplugKind(), "polling");
    startWithInstrument();
    EXPECT_EQ(rig_.form().windowTitle().toStdString(), kCaption);
    EXPECT_EQ(rig_.logCount(kConnected), 1);
    EXPECT_EQ(rig_.form().L3().text().toStdString(), kBatteryText);
    EXPECT_EQ(rig_.form().E1().text().toStdString(), kSerialText);
    EXPECT_TRUE(rig_.form().B1().isEnabled());
}

TEST_F(HidrawWindow, WholeUpdateWritesTheImage) {
    startWithInstrument();
    expectWholeUpdate("faultless");
    // Polling takes over again and shows the new state.
    EXPECT_TRUE(rig_.waitForStatus(kValidFirmware));
}

// The unplug is a "remove" uevent between two blocks, sent from the event
// loop the way the kernel's would arrive; plugging back in starts afresh.
TEST_F(HidrawWindow, UnplugMidUpdateThenReplugAndUpdateAgain) {
    constexpr int kUnplugAfterBlock = 3000;
    startWithInstrument();
    std::atomic<bool>& unplugged = staged_.unplugged;
    rig_.instrument.with([&](sim::SimInstrument& device) {
        device.onBlockWritten([&](int blocks) {
            if (blocks != kUnplugAfterBlock || unplugged.exchange(true)) return;
            rig_.post([&] { rig_.unplugInstrument(); });
        });
    });

    rig_.form().B1().click();
    ASSERT_TRUE(rig_.waitUntil([&] { return unplugged.load() && !rig_.updateRunning(); }, 120s));
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.label1() == kNoDevice; }));
    EXPECT_EQ(rig_.form().Pr1().value(), 0);
    EXPECT_FALSE(rig_.form().B1().isEnabled());
    EXPECT_FALSE(rig_.logHas(kWritten));
    EXPECT_EQ(rig_.logLines(), (std::vector<std::string>{kErased, kDisconnected}));
    const int blocksBeforeUnplug = rig_.instrument.with([](const sim::SimInstrument& d) { return d.blocksWritten(); });
    EXPECT_EQ(blocksBeforeUnplug, kUnplugAfterBlock);
    EXPECT_EQ(rig_.firmwareState(), 0x88);
    EXPECT_FALSE(rig_.flashEqualsImage());

    // Polling goes on with nothing there.
    EXPECT_TRUE(rig_.waitUntil([&] { return rig_.form().Timer1().enabled(); }));
    test::ProcessEventsFor(700ms);
    EXPECT_EQ(rig_.label1(), kNoDevice);

    const int connectedBefore = rig_.logCount(kConnected);
    rig_.plugInstrument();
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.logCount(kConnected) == connectedBefore + 1; }));
    EXPECT_EQ(rig_.form().windowTitle().toStdString(), kCaption);
    ASSERT_TRUE(rig_.waitForStatus(kUpdateUnderWay)) << "Label1: " << rig_.label1();
    EXPECT_EQ(rig_.form().E1().text().toStdString(), kSerialText);

    expectWholeUpdate("after a replug");
}

// A device of other ids comes and goes while blocks are written: the tool
// neither stops nor talks to it. Its arrival ends with a rescan that finds
// the instrument again and announces it once more.
TEST_F(HidrawWindow, OtherDeviceComingAndGoingLeavesTheUpdateAlone) {
    constexpr int kPlugOtherAfterBlock = 1500;
    constexpr int kUnplugOtherAfterBlock = 3500;
    startWithInstrument();
    std::atomic<int>& otherTransfers = staged_.otherTransfers;
    std::atomic<bool>& otherCame = staged_.otherCame;
    rig_.instrument.with([&](sim::SimInstrument& device) {
        device.onBlockWritten([&](int blocks) {
            if (blocks == kPlugOtherAfterBlock) {
                rig_.post([&] {
                    rig_.plugOther();
                    otherCame = true;
                });
            }
            if (blocks == kUnplugOtherAfterBlock) {
                rig_.post([&] {
                    if (!otherCame) return;
                    otherTransfers = rig_.testbed.transfers(1);
                    rig_.unplugOther();
                });
            }
        });
    });
    expectWholeUpdate("with another device coming and going", {kErased, kConnected, kWritten});
    EXPECT_EQ(rig_.form().windowTitle().toStdString(), kCaption);
    EXPECT_TRUE(otherCame.load());
    EXPECT_EQ(otherTransfers.load(), 0);
}

// The tool waits for no input report: one that comes anyway drops the
// instrument from the link without a word, and only the next scan finds it
// again. The reader reads on after handing a report over.
TEST_F(HidrawWindow, InputReportDropsTheLinkUntilTheNextScan) {
    const std::vector<std::uint8_t> report(24, 0x5A);
    startWithInstrument();
    EXPECT_TRUE(rig_.updater().link().LinkPolled);
    const auto logBefore = rig_.logLines();

    rig_.testbed.queueInputReport(rig_.instrumentNode(), report);
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.updater().link().ActiveDevice == nullptr; }));
    EXPECT_EQ(rig_.testbed.pendingInputReports(rig_.instrumentNode()), 0);
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.label1() == kNoDevice; }));
    EXPECT_FALSE(rig_.form().B1().isEnabled());
    EXPECT_TRUE(rig_.form().Timer1().enabled());
    EXPECT_EQ(rig_.logLines(), logBefore);
    EXPECT_EQ(rig_.form().windowTitle().toStdString(), kCaption);
    // Nothing but a scan brings it back.
    test::ProcessEventsFor(700ms);
    EXPECT_EQ(rig_.label1(), kNoDevice);
    EXPECT_EQ(rig_.updater().link().ActiveDevice, nullptr);

    // Another device's arrival finds no active device and enumerates.
    const int otherNode = rig_.plugOther();
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.logCount(kConnected) == 2; }));
    ASSERT_TRUE(rig_.waitForStatus(kValidFirmware)) << "Label1: " << rig_.label1();
    EXPECT_EQ(rig_.logLines(), (std::vector<std::string>{kConnected, kConnected}));
    EXPECT_EQ(rig_.form().windowTitle().toStdString(), kCaption);
    EXPECT_EQ(rig_.form().E1().text().toStdString(), kSerialText);
    EXPECT_EQ(rig_.testbed.transfers(otherNode), 0);

    rig_.testbed.queueInputReport(rig_.instrumentNode(), report);
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.label1() == kNoDevice; }));
    EXPECT_EQ(rig_.updater().link().ActiveDevice, nullptr);
    EXPECT_EQ(rig_.logLines(), (std::vector<std::string>{kConnected, kConnected}));
}

// A flaky link during an update: a send that fails at the ioctl is sent
// again, and the update completes with the right flash and no extra line.
TEST_F(HidrawWindow, PassingTransferErrorsDuringAnUpdateAreRetried) {
    struct Fault {
        int afterBlock;
        int error;
    };
    static constexpr Fault kFaults[] = {{1000, EIO}, {3000, EPIPE}, {5000, ETIMEDOUT}};
    startWithInstrument();
    rig_.instrument.with([&](sim::SimInstrument& device) {
        device.onBlockWritten([&](int blocks) {
            for (const Fault& fault : kFaults) {
                if (blocks != fault.afterBlock) continue;
                // The next transfer is the next block's send.
                rig_.post([&, fault] {
                    rig_.testbed.failNextTransfers(rig_.instrumentNode(), fault.error, 1);
                    ++staged_.faultsInjected;
                });
            }
        });
    });
    expectWholeUpdate("with three failed sends");
    EXPECT_EQ(staged_.faultsInjected.load(), 3);
    EXPECT_EQ(rig_.testbed.injectedFailures(rig_.instrumentNode()), 3);
}

// The exchange takes at most the 25 bytes of its buffers: a longer report is
// refused before any transfer (each one counts as failed), a shorter one is
// passed through and its answer lacks the status byte, which then reads busy.
struct LengthCase {
    const char* name;
    std::uint8_t featureBytes;  // report id not counted
    std::vector<std::string> firstTickLines;
    bool transfersReachTheDevice;
};

void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.name; }

class HidrawReportLength : public HidrawWindow, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(HidrawReportLength, ExchangeStaysInsideItsBuffers) {
    const LengthCase& row = GetParam();
    EmulatedDeviceProfile profile;
    profile.reportDescriptor = EmulatedDeviceProfile::instrumentReportDescriptor(row.featureBytes);
    rig_.instrument.with([&](sim::SimInstrument& device) { device.setFeatureReportLength(row.featureBytes + 1); });
    const int node = rig_.plugInstrument(profile);
    rig_.start();

    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.logHas(row.firstTickLines.back()); }));
    // The tick ends at the firmware-state read, its label left empty.
    EXPECT_EQ(rig_.logLines(), [&] {
        auto expected = std::vector<std::string>{kConnected};
        expected.insert(expected.end(), row.firstTickLines.begin(), row.firstTickLines.end());
        return expected;
    }());
    EXPECT_EQ(rig_.label1(), "");
    EXPECT_FALSE(rig_.form().B1().isEnabled());
    EXPECT_EQ(rig_.testbed.transfers(node) > 0, row.transfersReachTheDevice);
    EXPECT_TRUE(rig_.boxes().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, HidrawReportLength,
    ::testing::Values(LengthCase{"Longer33", 32, {"Сбой чтения", "Ошибка протокола 71"}, false},
                      LengthCase{"Shorter9", 8, {"команда 71"}, true}),
    [](const ::testing::TestParamInfo<LengthCase>& row) { return std::string(row.param.name); });

// Failures injected at the ioctl: a poll whose sets and reads
// all fail logs the exchange's lines and shows nothing, and the next tick
// recovers.
class HidrawTransferError : public HidrawWindow, public ::testing::WithParamInterface<int> {};

TEST_P(HidrawTransferError, FailedPollLogsAndRecovers) {
    startWithInstrument();
    const auto before = rig_.logLines();
    // Two sends and three reads: the whole first exchange of the next tick.
    rig_.testbed.failNextTransfers(rig_.instrumentNode(), GetParam(), 5);
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.logHas("Ошибка протокола 71"); }));
    EXPECT_EQ(rig_.label1(), "");
    auto expected = before;
    expected.insert(expected.end(), {"Сбой чтения", "Ошибка протокола 71"});
    EXPECT_EQ(rig_.logLines(), expected);

    EXPECT_TRUE(rig_.waitForStatus(kValidFirmware)) << "Label1: " << rig_.label1();
    EXPECT_EQ(rig_.logLines(), expected);
    EXPECT_TRUE(rig_.boxes().shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Errnos, HidrawTransferError, ::testing::Values(EIO, EPIPE, ETIMEDOUT),
                         [](const ::testing::TestParamInfo<int>& row) {
                             switch (row.param) {
                                 case EIO: return std::string("EIO");
                                 case EPIPE: return std::string("EPIPE");
                                 default: return std::string("ETIMEDOUT");
                             }
                         });

// The kernel answers ENODEV only for a device that has left. One such answer
// ends the link although no hot-plug notification comes: the tick's exchange
// fails as for an unplug, and the scan that follows reports the instrument
// removed.
TEST_F(HidrawWindow, ATransferThatFindsTheInstrumentGoneEndsTheLink) {
    startWithInstrument();
    auto expected = rig_.logLines();
    const int node = rig_.instrumentNode();
    const int transfersBefore = rig_.testbed.transfers(node);
    rig_.testbed.failNextTransfers(node, ENODEV, 1);
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.logHas(kDisconnected); }));
    expected.insert(expected.end(), {"Сбой чтения", "Ошибка протокола 71", kDisconnected});
    EXPECT_EQ(rig_.logLines(), expected);
    EXPECT_TRUE(rig_.waitUntil([&] { return rig_.label1() == kNoDevice; }));
    EXPECT_EQ(rig_.updater().link().ActiveDevice, nullptr);
    // Only the one transfer reached the node: the rest failed at once.
    EXPECT_EQ(rig_.testbed.transfers(node), transfersBefore + 1);
    EXPECT_TRUE(rig_.boxes().shown.empty());
}

// The story as it was seen once: a block is answered with a wrong sum, and
// while "Сбой записи 1 " is open the instrument is pulled, its "remove"
// uevent handled inside the box while the device is still in sysfs. After
// OK the window must show the removal, not a standing update.
TEST_F(HidrawWindow, UnplugWhileTheSumBoxIsOpenIsReported) {
    startWithInstrument();
    rig_.instrument.with([](sim::SimInstrument& device) {
        device.onBlockWritten([&device](int blocks) {
            if (blocks == 20) device.answerWrongSum(1);
        });
    });
    rig_.boxes().onShow = [&] {
        const int node = rig_.instrumentNode();
        rig_.testbed.announceUnplug(node);
        test::ProcessEventsFor(300ms);
        rig_.testbed.finishUnplug(node);
        rig_.forgetInstrument();
        test::ProcessEventsFor(300ms);
    };
    rig_.form().B1().click();
    ASSERT_TRUE(rig_.waitUntil([&] { return !rig_.boxes().shown.empty(); }));
    EXPECT_EQ(rig_.boxes().shown.front().text, "Сбой записи 1 ");
    ASSERT_TRUE(rig_.waitUntil([&] { return rig_.label1() == kNoDevice; }, 5s)) << "Label1: " << rig_.label1();
    EXPECT_EQ(rig_.logLines(), (std::vector<std::string>{kErased, kDisconnected}));
    EXPECT_TRUE(rig_.form().Timer1().enabled());
    EXPECT_FALSE(rig_.updateRunning());
    EXPECT_EQ(rig_.form().Pr1().value(), 0);
}

// Threads that keep every core busy while they live, so that the tool, the
// testbed's worker and the unplug lose the processor at odd moments.
class CpuLoad {
public:
    explicit CpuLoad(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            burners_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~CpuLoad() {
        stop_ = true;
        for (auto& burner : burners_) burner.join();
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> burners_;
};

// Unplugs the instrument from a thread of its own once a block's set has
// reached it, as a hand pulling the cable does: the "remove" uevents go out
// at once, the tree leaves sysfs only after the gap, as a kernel held up by
// load sends the uevent before the device has left sysfs.
class UnplugInsideABlock {
public:
    UnplugInsideABlock(HidrawWindowRig& rig, int atBlock, std::chrono::milliseconds gap)
        : thread_([this, &rig, node = rig.instrumentNode(), gap] {
              {
                  std::unique_lock lock(mutex_);
                  signalled_.wait(lock, [this] { return reached_ || abandoned_; });
                  if (abandoned_) return;
              }
              rig.testbed.announceUnplug(node);
              std::this_thread::sleep_for(gap);
              rig.testbed.finishUnplug(node);
              done_ = true;
          }) {
        rig.instrument.with([this, atBlock](sim::SimInstrument& device) {
            // Runs inside the block's set, on the testbed's worker thread.
            device.onBlockWritten([this, atBlock](int blocks) {
                if (blocks != atBlock) return;
                const std::lock_guard lock(mutex_);
                reached_ = true;
                signalled_.notify_all();
            });
        });
    }
    ~UnplugInsideABlock() {
        {
            const std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        signalled_.notify_all();
        thread_.join();
    }
    UnplugInsideABlock(const UnplugInsideABlock&) = delete;
    UnplugInsideABlock& operator=(const UnplugInsideABlock&) = delete;

    bool done() const { return done_; }

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool reached_ = false;
    bool abandoned_ = false;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// An unplug inside a block exchange, many times over on a loaded machine,
// with the uevents and the tree's leaving sysfs a little apart: the
// exchange fails, the sum test shows its box, and every time the removal
// must be reported (the disconnect line, polling back, the bar at 0),
// although the scan that the uevent starts may still find the node listed.
TEST_F(HidrawWindow, UnplugInsideABlockExchangeIsNeverLost) {
    constexpr int kRuns = 20;
    const CpuLoad load(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    // The box stays open a while, as a user reads it; device events are
    // handled inside it.
    rig_.boxes().onShow = [] { test::ProcessEventsFor(150ms); };
    rig_.start();
    int lost = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        rig_.plugInstrument();
        ASSERT_TRUE(rig_.waitUntil([&] { return rig_.form().B1().isEnabled(); }));
        // The instrument counts its blocks over every run.
        const int atBlock = 1 + (run * 7) % 40 +
                            rig_.instrument.with([](const sim::SimInstrument& d) { return d.blocksWritten(); });
        const auto gap = std::chrono::milliseconds(15 * (run % 5));
        rig_.boxes().shown.clear();
        bool reported = false;
        {
            const UnplugInsideABlock unplug(rig_, atBlock, gap);
            rig_.form().B1().click();
            ASSERT_TRUE(rig_.waitUntil([&] { return unplug.done(); }, 20s));
            reported = rig_.waitUntil(
                [&] { return rig_.logHas(kDisconnected) && rig_.form().Timer1().enabled(); }, 5s);
        }
        rig_.forgetInstrument();
        if (!reported) {
            ++lost;
            std::string log;
            for (const std::string& line : rig_.logLines()) log += "\n    " + line;
            ADD_FAILURE() << "removal lost (unplug inside block " << atBlock << ", gap " << gap.count()
                          << " ms): Label1 \"" << rig_.label1() << "\", Timer1 "
                          << (rig_.form().Timer1().enabled() ? "on" : "off") << ", log:" << log;
            break;  // the window cannot be brought back without another device
        }
        EXPECT_FALSE(rig_.updateRunning());
        EXPECT_EQ(rig_.form().Pr1().value(), 0);
        EXPECT_TRUE(rig_.waitUntil([&] { return rig_.label1() == kNoDevice; }));
        EXPECT_FALSE(rig_.logHas(kWritten));
    }
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace kt17::hidraw

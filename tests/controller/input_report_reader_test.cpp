// The input-report reader: one report at a time through the UI thread, and a
// shutdown that neither waits on the UI thread nor leaves a hand-off behind
// that touches what is gone.
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "device/input_report_reader.h"
#include "tests/controller/controller_rig.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

// Checking out starts the reader under test, and the start-up trace is dropped so that tests see
// just data events. No discovery handlers are attached, so nothing reacts to a report beyond
// recording it.
struct ReaderRig : ControllerRig {
    ReaderRig() : ControllerRig(false) {
        plugOther("dev");
        start();
        device("dev")->CheckOut();
        takeTrace();
    }
    FixedPeripheral& peripheral() { return *peripherals.at("dev"); }
};

// Waits without running the event loop.
bool waitFor(const std::function<bool()>& done) {
    // A steady clock keeps the five-second limit unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done())
        if (std::chrono::steady_clock::now() > end) return false;
        else std::this_thread::sleep_for(1ms);
    return true;
}

TEST(InputReportReader, ReadsTheNextReportOnlyAfterTheLastWasHandled) {
    ReaderRig rig;
    rig.peripheral().queueInput({1});
    rig.peripheral().queueInput({2});
    // The plain wait matters: running the event loop here would serve the hand-off and let the
    // reader go on.
    ASSERT_TRUE(waitFor([&] { return rig.peripheral().inputsTaken() == 1; }));
    // With the UI thread busy, the reader must not read on.
    std::this_thread::sleep_for(3 * InputReportReader::kReadTimeoutMs * 1ms);
    EXPECT_EQ(rig.peripheral().inputsTaken(), 1);
    EXPECT_TRUE(rig.trace.lines.empty());

    // Running the loop handles the first report, which releases the reader to fetch the second, so
    // both lines arrive.
    ASSERT_TRUE(rig.waitUntil([&] { return rig.trace.lines.size() >= 2; }));
    EXPECT_EQ(rig.takeTrace(), (std::vector<std::string>{"data:dev", "data:dev"}));
}

TEST(InputReportReader, ShutdownWhileAReportWaitsForTheUiThread) {
    ReaderRig rig;
    rig.peripheral().queueInput({1});
    // Makes sure the reader already holds a report that the UI thread has not handled when the
    // shutdown begins.
    ASSERT_TRUE(waitFor([&] { return rig.peripheral().inputsTaken() == 1; }));
    // The test itself runs on the UI thread, so a shutdown that waited for the hand-off to be
    // served would never return.
    rig.stop();    // must return although the reader waits for the UI thread
    rig.settle();  // the queued hand-off, if any, must not run
    EXPECT_TRUE(rig.trace.lines.empty());
}

TEST(InputReportReader, AHandOffThatRunsAfterShutdownDoesNothing) {
    ControllerRig rig(false);
    auto peripheral = std::make_shared<FixedPeripheral>();
    const auto plug = rig.backend.plug(1, 2, peripheral);
    peripheral->queueInput({7});

    // Declared before the reader's scope because the reader's thread uses them through the
    // callbacks. The mutex is needed as the reader posts from that thread while the test checks
    // the list.
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    int handled = 0;
    {
        InputReportReader reader(
            rig.backend.open(rig.backend.info(plug)),
            [&](std::function<void()> task) {
                std::lock_guard lock(mutex);
                posted.push_back(std::move(task));
            },
            [&](const InputReportReader::Report&) { ++handled; });
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return !posted.empty();
        }));
    }
    // The reader is gone by now, so the task must recognise this by itself without touching the
    // reader or its handler.
    posted.front()();
    EXPECT_EQ(handled, 0);
}

TEST(InputReportReader, EndsWhenTheDeviceGoes) {
    ControllerRig rig(false);
    auto peripheral = std::make_shared<FixedPeripheral>();
    const auto plug = rig.backend.plug(1, 2, peripheral);
    InputReportReader reader(rig.backend.open(rig.backend.info(plug)), [](std::function<void()>) {},
                             [](const InputReportReader::Report&) {});
    // Checked while the device is still plugged in, so the later true can only come from the
    // unplug.
    EXPECT_FALSE(reader.finished());
    rig.backend.unplug(plug);
    // The reader ends on its own thread, so its end is awaited rather than expected at once.
    EXPECT_TRUE(waitFor([&] { return reader.finished(); }));
}

TEST(SimBackend, AHandleOfADeviceThatWentFailsEveryCall) {
    ControllerRig rig(false);
    auto peripheral = std::make_shared<FixedPeripheral>();
    // With a report waiting, the failing readInput below cannot be explained by a lack of input.
    peripheral->queueInput({7});
    const auto plug = rig.backend.plug(1, 2, peripheral);
    // The handle is opened while the device is present, so the failures below concern a handle
    // that was once valid.
    auto handle = rig.backend.open(rig.backend.info(plug));
    ASSERT_NE(handle, nullptr);
    rig.backend.unplug(plug);
    std::array<std::uint8_t, 25> report{};
    EXPECT_EQ(handle->featureReportLength(), 0);
    EXPECT_FALSE(handle->setFeature(report));
    EXPECT_EQ(handle->getFeature(report), -1);
    EXPECT_EQ(handle->readInput(report, 10), -1);
    EXPECT_EQ(rig.backend.open(rig.backend.info(plug)), nullptr);
    // The sum stays zero only if none of the calls reached the peripheral.
    EXPECT_EQ(peripheral->sets + peripheral->gets + peripheral->inputsTaken(), 0);
}

}  // namespace
}  // namespace kt17::test

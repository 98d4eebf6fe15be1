#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/winehid/wine_rig.h"

namespace kt17::winehid {
namespace {

using namespace std::chrono_literals;

constexpr int kPairsTimed = 1000;

// The tool's Windows backend and notifications (through the HID probe)
// against the emulated instrument, through wine's HID bus.
class WineHidPath : public ::testing::Test {
protected:
    void SetUp() override {
        WineStage& stage = WineStage::get();
        if (!stage.setup) GTEST_SKIP() << stage.skipReason;
        rig = std::make_unique<WineRig>(stage);
    }

    // The probe's line for the instrument: its fields, or nothing.
    std::vector<std::string> instrumentListing() {
        for (const auto& line : probe->askList("list")) {
            auto fields = Fields(line);
            if (fields.size() == 5 && fields[2] == "FF4D") return fields;
        }
        return {};
    }

    void startProbeWithInstrument() {
        rig->plugInstrument();
        probe = rig->startHidProbe();
        ASSERT_TRUE(probe->ready()) << "the HID probe did not start under wine";
        ASSERT_TRUE(rig->waitForListing(*probe, 0xFF4D, true)) << "wine's HID bus never listed the instrument";
    }

    std::unique_ptr<WineRig> rig;
    std::unique_ptr<WineAgent> probe;
};

TEST_F(WineHidPath, PairsReachTheInstrumentAndEachPluggingIsADeviceOfItsOwn) {
    startProbeWithInstrument();
    const auto first = instrumentListing();
    ASSERT_EQ(first.size(), 5U);
    EXPECT_EQ(first[3], "F524");
    EXPECT_EQ(first[4], "1");
    ASSERT_EQ(probe->ask("open FF4D"), "opened\t25");

    const std::size_t framesBefore = rig->instrument.with([](auto& device) { return device.received().size(); });
    const auto timed = Fields(probe->ask("pairs " + std::to_string(kPairsTimed), 120s));
    ASSERT_EQ(timed.size(), 5U);
    EXPECT_EQ(timed[1], std::to_string(kPairsTimed));
    EXPECT_EQ(timed[4], "0");  // there
    const double perPair = std::stod(timed[2]) / 1000.0 / kPairsTimed;
    std::printf("[winehid] set+get feature pair through wine: %.3f ms\n", perPair);
    rig->instrument.with([&](auto& device) {
        EXPECT_EQ(device.received().size(), framesBefore + kPairsTimed);
        EXPECT_EQ(device.received().back()[24], 75);
    });

    // Gone: the handle kept fails, cleanly, and the system said so. The
    // failed transfer itself finds the device gone (which has the controller
    // scan again, should no notification come).
    const int changesBefore = probe->events("change");
    rig->unplugInstrument();
    ASSERT_TRUE(rig->waitForListing(*probe, 0xFF4D, false));
    const auto stale = Fields(probe->ask("pairs 1"));
    ASSERT_EQ(stale.size(), 5U);
    EXPECT_EQ(stale[1], "0");
    EXPECT_EQ(stale[3], "5");  // ERROR_ACCESS_DENIED
    EXPECT_EQ(stale[4], "1");
    EXPECT_TRUE(WaitUntil([&] { return probe->events("change") > changesBefore; }, 10s));

    // Back under the same path: another plugging-in, another identity.
    const int changesAtUnplug = probe->events("change");
    rig->plugInstrument();
    ASSERT_TRUE(rig->waitForListing(*probe, 0xFF4D, true));
    const auto second = instrumentListing();
    ASSERT_EQ(second.size(), 5U);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(second[1].substr(0, second[1].rfind('#')), first[1].substr(0, first[1].rfind('#')));
    EXPECT_EQ(Fields(probe->ask("pairs 1"))[1], "0");  // the old handle stays dead
    EXPECT_EQ(probe->ask("open FF4D"), "opened\t25");
    EXPECT_EQ(Fields(probe->ask("pairs 10"))[1], "10");
    EXPECT_TRUE(WaitUntil([&] { return probe->events("change") > changesAtUnplug; }, 10s));
}

// A query-only handle is kept on the instrument's interface, the one whose
// pluggings-in must be told apart, and on no other device's.
TEST_F(WineHidPath, OnlyTheInstrumentsInterfaceIsWatched) {
    startProbeWithInstrument();
    rig->plugOther();
    ASSERT_TRUE(rig->waitForListing(*probe, hidraw::EmulatedDeviceProfile::otherKeyboard().vendorId, true))
        << "wine's HID bus never listed the other device";
    const auto witnessed = probe->askList("witnesses");
    ASSERT_EQ(witnessed.size(), 1U);
    const std::string path = Fields(witnessed.front()).back();
    EXPECT_NE(path.find("vid_ff4d&pid_f524"), std::string::npos) << path;
    rig->unplugInstrument();
    ASSERT_TRUE(rig->waitForListing(*probe, 0xFF4D, false));
    EXPECT_TRUE(probe->askList("witnesses").empty());  // the other device's interfaces have none
}

TEST_F(WineHidPath, AnInputReportReachesTheReader) {
    startProbeWithInstrument();
    ASSERT_EQ(probe->ask("open FF4D"), "opened\t25");
    EXPECT_EQ(probe->ask("read 100"), "timeout");
    rig->testbed.queueInputReport(rig->instrumentNode(), std::vector<std::uint8_t>(24, 0x5A));
    EXPECT_EQ(probe->ask("read 5000"), "input\t25");  // report id and 24 bytes
    EXPECT_EQ(rig->testbed.pendingInputReports(rig->instrumentNode()), 0);
}

}  // namespace
}  // namespace kt17::winehid

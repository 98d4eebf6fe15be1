// The feature-report side of a controller device: lazy open, failures, and
// never a byte past the caller's buffer.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/controller/controller_rig.h"

namespace kt17::test {
namespace {

// A rig without discovery handlers, so no handler checks the device out. The constructor does it,
// which starts the reader and keeps the device listed after an unplug, so dev() can still be
// dereferenced then.
struct DeviceRig : ControllerRig {
    explicit DeviceRig(sim::SimPlugOptions options = {}) : ControllerRig(false) {
        // Plugged before start(), so the first scan lists it and device("dev") is not null two
        // lines on.
        plugOther("dev", kOtherVendor, kOtherProduct, options);
        start();
        device("dev")->CheckOut();
    }
    ControllerDevice& dev() { return *device("dev"); }
    FixedPeripheral& peripheral() { return *peripherals.at("dev"); }
    int opens() { return backend.opens(plugs.at("dev")); }
};

TEST(ControllerDevice, OpensOnFirstUseAndKeepsTheHandle) {
    DeviceRig rig;
    // Checking out already opened a handle for the reader, so the feature side is measured from
    // this baseline, not from zero.
    const int readerOpens = rig.opens();
    std::array<std::uint8_t, 25> report{};
    EXPECT_EQ(rig.dev().featureReportLength(), 25);
    EXPECT_TRUE(rig.dev().setFeature(report));
    EXPECT_TRUE(rig.dev().getFeature(report));
    // Three feature calls add a single open: the first one opens the handle and the others reuse
    // it.
    EXPECT_EQ(rig.opens(), readerOpens + 1);
    EXPECT_EQ(report[24], 0xA0 + 24);
}

TEST(ControllerDevice, AFailedOpenFailsTheTransferAndIsTriedAgainNextTime) {
    DeviceRig rig({.openFails = true});
    std::array<std::uint8_t, 25> report{};
    report.fill(0xEE);
    EXPECT_EQ(rig.dev().featureReportLength(), 0);
    EXPECT_FALSE(rig.dev().setFeature(report));
    EXPECT_FALSE(rig.dev().getFeature(report));
    // The peripheral answers 0xA0 + i, so 0xEE left everywhere shows that a failed read writes
    // nothing.
    EXPECT_TRUE(std::all_of(report.begin(), report.end(), [](auto b) { return b == 0xEE; }));
    EXPECT_EQ(rig.peripheral().sets + rig.peripheral().gets, 0);

    // With the fault lifted, the same device object succeeds without a new scan, so a failed open
    // is not remembered.
    rig.backend.setOpenFails(rig.plugs.at("dev"), false);
    EXPECT_TRUE(rig.dev().setFeature(report));
    EXPECT_EQ(rig.peripheral().sets, 1);
}

TEST(ControllerDevice, ADeviceThatWentFailsWithoutReachingTheBackend) {
    DeviceRig rig;
    std::array<std::uint8_t, 25> report{};
    EXPECT_TRUE(rig.dev().setFeature(report));
    const int opensBefore = rig.opens();
    rig.unplug("dev");
    rig.settle();
    // The calls below are meaningful only once the scan in settle() has marked the device as gone.
    ASSERT_FALSE(rig.dev().pluggedIn());
    EXPECT_EQ(rig.dev().featureReportLength(), 0);
    EXPECT_FALSE(rig.dev().setFeature(report));
    EXPECT_FALSE(rig.dev().getFeature(report));
    // The count is unchanged, so a gone device does not even attempt a new open.
    EXPECT_EQ(rig.opens(), opensBefore);
    EXPECT_EQ(rig.peripheral().sets, 1);
    EXPECT_EQ(rig.peripheral().gets, 0);
}

struct SpanCase {
    const char* name;
    int answerBytes;     // what the device claims to deliver
    std::size_t span;    // the caller's buffer
    std::size_t copied;  // bytes that must change
};

class GetFeatureBounds : public ::testing::TestWithParam<SpanCase> {};

TEST_P(GetFeatureBounds, CopiesOnlyWhatWasDeliveredAndNeverPastTheSpan) {
    const SpanCase& c = GetParam();
    // Built here because plugOther() makes a peripheral with the default 25-byte answer. Plugged
    // straight into the backend it has no rig name, hence devices().at(0).
    auto peripheral = std::make_shared<FixedPeripheral>(c.answerBytes);
    ControllerRig rig(false);
    rig.backend.plug(ControllerRig::kOtherVendor, ControllerRig::kOtherProduct, peripheral);
    rig.start();
    ControllerDevice& dev = *rig.controller().devices().at(0);

    std::array<std::uint8_t, 40> buffer{};
    buffer.fill(0xEE);
    buffer[0] = 0;  // report id asked for
    // The array is longer than the span handed over, so its tail works as a guard area. With span
    // 8, bytes 1 to 7 become 0xA1 to 0xA7 and bytes 8 to 39 must stay 0xEE.
    ASSERT_TRUE(dev.getFeature(std::span(buffer).first(c.span)));
    EXPECT_LE(peripheral->largestSpan, c.span);
    for (std::size_t i = 1; i < buffer.size(); ++i) {
        const std::uint8_t expected = i < c.copied ? static_cast<std::uint8_t>(0xA0 + i) : 0xEE;
        EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }
}

// In DeviceClaimingMore the peripheral fills 25 bytes but returns 40, so trusting its return value
// would touch bytes 25 to 39.
INSTANTIATE_TEST_SUITE_P(ControllerDevice, GetFeatureBounds,
                         ::testing::Values(SpanCase{"InstrumentFrame", 25, 25, 25},
                                           SpanCase{"ShortAnswer", 10, 25, 10},
                                           SpanCase{"DeviceClaimingMore", 40, 25, 25},
                                           SpanCase{"ShortBuffer", 25, 8, 8}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kt17::test

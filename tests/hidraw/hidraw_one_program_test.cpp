// One program per instrument, on the hidraw node itself: two backends stand
// for two programs (the window and kt17ctl, or two kt17ctl); each backend's
// own handles (the feature handle and the input-report reader's) share its
// hold, and another's are refused as busy until the last of them closes.

#include <gtest/gtest.h>

#include <memory>

#include "device/linux/hid_backend.h"
#include "tests/hidraw/echo_peripheral.h"
#include "tests/hidraw/hidraw_testbed.h"

namespace kt17::hidraw {
namespace {

class OneProgramPerInstrument : public ::testing::Test {
protected:
    EchoPeripheral instrument_;
    HidrawTestbed testbed_;
    NativeHidBackend first_;
    NativeHidBackend second_;

    int node_ = -1;

    void SetUp() override { node_ = testbed_.plug(instrument_); }

    static OpenedDevice open(NativeHidBackend& program) {
        const auto devices = program.enumerate();
        if (devices.size() != 1) return {};
        return program.openTelling(devices.front());
    }
};

TEST_F(OneProgramPerInstrument, WhicheverComesSecondIsRefusedAsBusyInEitherOrder) {
    for (NativeHidBackend* holder : {&first_, &second_}) {
        NativeHidBackend& other = holder == &first_ ? second_ : first_;
        OpenedDevice held = open(*holder);
        ASSERT_NE(held.device, nullptr);
        const int ioctlsBefore = testbed_.ioctls(node_);
        const OpenedDevice refused = open(other);
        EXPECT_EQ(refused.device, nullptr);
        EXPECT_EQ(refused.failure, OpenFailure::Busy);
        EXPECT_EQ(testbed_.ioctls(node_), ioctlsBefore);  // refused before its first ioctl
        EXPECT_TRUE(held.device->setFeature(frame(75)));
        held.device.reset();  // given back: the other may have it now
        EXPECT_NE(open(other).device, nullptr);
    }
}

TEST_F(OneProgramPerInstrument, AProgramsOwnHandlesShareItsHoldUntilTheLastCloses) {
    OpenedDevice features = open(first_);
    ASSERT_NE(features.device, nullptr);
    OpenedDevice reader = open(first_);  // as the input-report reader opens its own
    ASSERT_NE(reader.device, nullptr);

    features.device.reset();
    EXPECT_EQ(open(second_).failure, OpenFailure::Busy);  // the reader's handle still holds it
    reader.device.reset();
    EXPECT_EQ(open(second_).failure, OpenFailure::None);
}

}  // namespace
}  // namespace kt17::hidraw

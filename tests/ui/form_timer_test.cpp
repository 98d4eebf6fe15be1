#include <gtest/gtest.h>

#include "tests/contract/form_timer_contract.h"
#include "tests/support/qt_test_app.h"
#include "ui/qt/form_timer.h"

namespace kt17::test::contract {
namespace {

// Qt's timer under the shared Enabled rules: it may hand out a fresh
// interval's tick up to a coarse timer's slack early.
const TimerPlatform kQtTimers{
    "Qt",
    [](int intervalMs, bool enabled) { return std::make_unique<TimerOf<FormTimer>>(intervalMs, enabled); },
    [](std::chrono::milliseconds duration) { ProcessEventsFor(duration); },
    [](const std::function<bool()>& done, std::chrono::milliseconds limit) { return ProcessEventsUntil(done, limit); },
    20,
};

INSTANTIATE_TEST_SUITE_P(Shared, FormTimerTest, ::testing::Values(kQtTimers), PlatformName);

}  // namespace
}  // namespace kt17::test::contract

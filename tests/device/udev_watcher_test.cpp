/*
 * Checks that the default event source follows the presence of udevd's control socket, and that an
 * unknown source name yields no watcher.
 */
#include "device/linux/udev_watcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kt17 {
namespace {

TEST(UdevWatcher, EventSourceFollowsWhetherUdevdRuns) {
    const bool udevdRuns = ::access("/run/udev/control", F_OK) == 0;
    EXPECT_EQ(UdevWatcher::defaultEventSource(), udevdRuns ? "udev" : "kernel");
}

TEST(UdevWatcher, UnknownEventSourceGivesNoWatcher) {
    EXPECT_EQ(UdevWatcher::create("neither"), nullptr);
}

}  // namespace
}  // namespace kt17

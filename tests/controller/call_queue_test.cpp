// The queue of posted calls every event loop runs from: order, guard, and a
// wake-up for each waiting call even when the loop refused one.

#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/call_queue.h"

namespace kt17 {
namespace {

TEST(CallQueue, RunsCallsInTheirOrderOnePerWakeUpGuarded) {
    int wakes = 0;
    CallQueue queue([&] { return ++wakes, true; });
    std::vector<int> ran;
    queue.push([&] { ran.push_back(1); });
    queue.push([] { throw std::runtime_error("a posted call that fails"); });
    queue.push([&] { ran.push_back(3); });
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_TRUE(queue.runOne());
    EXPECT_TRUE(queue.runOne());
    EXPECT_TRUE(queue.runOne());
    EXPECT_FALSE(queue.runOne());
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(wakes, 3);  // never more wake-ups than calls
}

TEST(CallQueue, AsksAgainForAWakeUpTheLoopRefused) {
    bool refuse = true;
    int granted = 0;
    CallQueue queue([&] {
        if (refuse) return false;
        ++granted;
        return true;
    });
    queue.push([] {});  // its wake-up refused: a full queue, say
    EXPECT_EQ(granted, 0);
    refuse = false;
    queue.push([] {});
    EXPECT_EQ(granted, 2);  // one for each waiting call
    EXPECT_TRUE(queue.runOne());
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ(granted, 2);
}

TEST(CallQueue, CallsPushedFromManyThreadsEachRunOnce) {
    CallQueue queue([] { return true; });
    constexpr int kThreads = 4;
    constexpr int kCalls = 500;
    std::vector<int> runs(static_cast<std::size_t>(kThreads * kCalls), 0);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) queue.push([&runs, index = static_cast<std::size_t>(t * kCalls + i)] { ++runs[index]; });
        });
    }
    int ran = 0;
    while (ran < kThreads * kCalls) ran += queue.runOne() ? 1 : 0;
    for (auto& poster : posters) poster.join();
    EXPECT_FALSE(queue.runOne());
    for (int count : runs) ASSERT_EQ(count, 1);
}

}  // namespace
}  // namespace kt17

// Seeded random sessions of the whole update against the simulated
// instrument: faults on the wire, the instrument pulled out and plugged back,
// other devices' scans, a second instrument, and events handled inside the
// message boxes' own loops. Whatever happens, the update never reports a
// success the flash does not hold, never marks an instrument valid over a
// partial image, never writes into a device it did not start on, and never
// halts without saying why (the session's checks: update_session.h).
//
// A failing session prints its seed and event script; KT17_UPDATE_SEED=<n>
// runs that one session alone, KT17_UPDATE_SESSIONS=<n> the first n.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/firmware/update_session.h"

namespace kt17::test {
namespace {

class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}
    int upTo(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n + 1)); }
    int between(int lo, int hi) { return lo + upTo(hi - lo); }
    bool chance(int percent) { return upTo(99) < percent; }
    // A moment inside an exchange: the click's few exchanges, one of the two
    // state-cell marks, any block, or a block where a stale answer would pass.
    std::pair<When, int> inExchange() {
        const int r = upTo(99);
        if (r < 25) return {When::Frame, between(1, 12)};
        if (r < 45) return {When::Mark, between(1, 2)};
        const auto& twins = blocksSummingAsTheirPredecessor();
        if (r < 85 || twins.empty()) return {When::Block, upTo(blockCount() - 1)};
        return {When::Block, twins[static_cast<std::size_t>(upTo(static_cast<int>(twins.size()) - 1))]};
    }
    int step() { return chance(30) ? between(1, 12) : between(1, kUpdateLength); }

private:
    std::mt19937 rng_;
};

Script draw(std::uint32_t seed) {
    Draw d(seed);
    Script s;
    s.seed = seed;
    if (d.chance(8)) s.optionByte = static_cast<std::uint8_t>(d.chance(50) ? 0x00 : 0xE1);
    s.failErase = d.chance(6);
    s.boxDelivers = d.chance(50);
    s.events.push_back({When::Step, 0, Kind::Click});

    const auto fault = [&d](Kind kind, int n) {
        const auto [when, at] = d.inExchange();
        return Event{when, at, kind, n};
    };
    for (int i = d.upTo(4); i > 0; --i) {
        switch (d.upTo(5)) {
            case 0: s.events.push_back(fault(Kind::FailSets, d.between(1, 9))); break;
            case 1: s.events.push_back(fault(Kind::FailGets, d.between(1, 4))); break;
            case 2: s.events.push_back(fault(Kind::Busy, d.between(1, 4))); break;
            case 3:
            case 4: s.events.push_back(fault(Kind::WrongEcho, d.chance(50) ? 4 : d.between(1, 3))); break;
            default: s.events.push_back(fault(Kind::WrongSum, 1)); break;
        }
    }
    const auto deviceMoment = [&d](Kind kind) {
        if (d.chance(50)) return Event{When::Box, d.between(1, 2), kind};
        return Event{When::Step, d.step(), kind};
    };
    if (d.chance(35)) {
        const int r = d.upTo(2);
        s.events.push_back(r == 0 ? fault(Kind::Unplug, 0) : r == 1 ? deviceMoment(Kind::Unplug)
                                                                    : Event{When::Step, d.step(), Kind::Unplug});
        if (d.chance(60)) s.events.push_back(deviceMoment(Kind::Replug));
    }
    for (int i = d.upTo(3); i > 0; --i) s.events.push_back(deviceMoment(Kind::Rescan));
    if (d.chance(20)) s.events.push_back(deviceMoment(Kind::Drop));
    if (d.chance(10)) s.events.push_back(deviceMoment(Kind::OtherArrives));
    if (d.chance(40)) s.events.push_back({When::Box, d.between(1, 3), Kind::Ticks});
    if (d.chance(25)) s.events.push_back({When::Step, d.between(1, 2 * kUpdateLength), Kind::Click});
    return s;
}

Outcome runSeed(std::uint32_t seed, int& hazards) {
    const Script script = draw(seed);
    auto session = std::make_unique<Session>(script);
    session->run();
    const std::string verdict = session->verdict();
    if (!verdict.empty()) ADD_FAILURE() << describe(script) << "violations:\n" << verdict;
    hazards += session->hazards();
    return session->outcome();
}

constexpr std::uint32_t kSessions = 800;

TEST(UpdateProperties, RandomSessionsNeverLieNorHaltSilently) {
    std::vector<std::uint32_t> seeds;
    if (const char* one = std::getenv("KT17_UPDATE_SEED")) {
        seeds.push_back(static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10)));
    } else {
        // KT17_UPDATE_SESSIONS=<n> runs a longer soak.
        const char* count = std::getenv("KT17_UPDATE_SESSIONS");
        const auto sessions = count != nullptr ? static_cast<std::uint32_t>(std::strtoul(count, nullptr, 10)) : kSessions;
        for (std::uint32_t s = 1; s <= sessions; ++s) seeds.push_back(s);
    }
    std::map<Outcome, int> outcomes;
    int hazards = 0;
    for (std::uint32_t seed : seeds) ++outcomes[runSeed(seed, hazards)];
    std::cout << "sessions " << seeds.size() << ": flashed " << outcomes[Outcome::Flashed]
              << ", halted with a reason " << outcomes[Outcome::HaltedVisibly] << ", ended with the device "
              << outcomes[Outcome::EndedByDevice] << ", other " << outcomes[Outcome::Other]
              << "; left valid over an erased area without a 0x88 mark " << hazards
              << "; blocks summing as their predecessor " << blocksSummingAsTheirPredecessor().size() << "\n";
}

// Sessions that once broke an invariant, kept as scripts so that they stay
// what they were whatever the generator draws.
TEST(UpdateProperties, SessionsThatOnceFailed) {
    const auto& twins = blocksSummingAsTheirPredecessor();
    if (twins.empty()) GTEST_SKIP() << "this image has no two neighbouring blocks of one sum";
    const int twin = twins.front();
    // Seed 70: every send of a block failed, its reads returned the block
    // before's answer, whose sum is this block's too; the block was taken as
    // written though it never reached the instrument.
    std::vector<Script> scripts(2);
    scripts[0].seed = 70;
    scripts[0].boxDelivers = true;
    scripts[0].events = {{When::Step, 0, Kind::Click},
                         {When::Block, twin, Kind::FailSets, 9},
                         {When::Mark, 1, Kind::WrongEcho, 2},
                         {When::Step, 5493, Kind::OtherArrives}};
    // The same without the second instrument: it would have ended in
    // "Прошивка успешно" over a block of erased flash.
    scripts[1].events = {{When::Step, 0, Kind::Click}, {When::Block, twin, Kind::FailSets, 8}};
    for (const Script& script : scripts) {
        auto session = std::make_unique<Session>(script);
        session->run();
        const std::string verdict = session->verdict();
        EXPECT_EQ(verdict, "") << describe(script);
        EXPECT_EQ(session->outcome(), Outcome::HaltedVisibly) << describe(script);
    }
}

// Found by the session fuzzer: while the echo box of a block was open, a
// second instrument arrived (its scan made it the active device) and was
// pulled again; its removal ended the update, and the scan after it found
// the first instrument again. The block tick, resuming after OK, re-armed
// Timer2 beside the polling Timer1, so blocks went on while polling ran,
// until the next tick stopped them without a word.
TEST(UpdateProperties, ARemovalInsideABlocksBoxEndsTheUpdateForGood) {
    Script script;
    script.events = {{When::Step, 0, Kind::Click},
                     {When::Block, 2301, Kind::WrongEcho, 8},
                     {When::Box, 2, Kind::OtherArrives},
                     {When::Box, 2, Kind::Unplug}};
    auto session = std::make_unique<Session>(script);
    session->run();
    EXPECT_EQ(session->verdict(), "") << describe(script);
}

}  // namespace
}  // namespace kt17::test

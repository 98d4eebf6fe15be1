// Writers stopped dead at random points, as by a crash or a power cut, while
// another process keeps writing: every record an append had returned for is
// in the file and reads back whole, the other writer's records all made it
// in order, and nothing the killed writers left behind hides any of them.

#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "record/history_reader.h"
#include "tests/record/scratch_place.h"
#include "tests/record/writer_process.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWriter = "kt17_record_writer";
constexpr int kRounds = 40;
constexpr int kSteadyRecords = 300;

// The records it said were appended: "ok N" lines.
void CollectAcknowledged(WriterProcess& writer, std::chrono::milliseconds limit, std::set<long>& acknowledged,
                         std::size_t wanted = std::numeric_limits<std::size_t>::max()) {
    while (acknowledged.size() < wanted) {
        const auto line = writer.readLine(limit);
        if (!line) return;
        if (line->rfind("ok ", 0) == 0) {
            acknowledged.insert(std::stol(line->substr(3)));
        } else {
            ADD_FAILURE() << "writer said: " << *line;
        }
    }
}

TEST(KilledWriters, LoseNothingThatWasAppendedBeforeAndNeverHideAnotherWritersRecords) {
    ScratchPlace scratch;
    std::mt19937 random(std::random_device{}());
    WriterProcess steady(kWriter, {scratch.place(), "steady", std::to_string(kSteadyRecords), "2"});
    ASSERT_TRUE(steady.started());

    std::map<std::string, std::set<long>> acknowledged;
    for (int round = 0; round < kRounds; ++round) {
        const std::string name = "killed" + std::to_string(round);
        WriterProcess victim(kWriter, {scratch.place(), name, "0"});
        ASSERT_TRUE(victim.started()) << "round " << round;
        std::set<long>& acks = acknowledged[name];
        // Some appends go through, then the kill falls anywhere: between two
        // appends, during one, while the lock is held.
        CollectAcknowledged(victim, 30s, acks, std::uniform_int_distribution<std::size_t>(0, 6)(random));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        victim.kill();
        ASSERT_TRUE(victim.wait(30s).has_value());
        // What it said before it died is still in the pipe.
        CollectAcknowledged(victim, 0ms, acks);
    }
    CollectAcknowledged(steady, 60s, acknowledged["steady"]);
    ASSERT_EQ(steady.wait(60s), 0);
    ASSERT_EQ(acknowledged["steady"].size(), static_cast<std::size_t>(kSteadyRecords));

    const HistoryQuery query = QueryHistory(HistoryFile(scratch.place()));
    ASSERT_TRUE(query.status.ok());
    // Each kill can leave at most the one line it cut short.
    EXPECT_LE(query.warnings.size(), static_cast<std::size_t>(kRounds));
    std::map<std::string, std::vector<long>> found;
    for (const UpdateAttempt& a : query.attempts) {
        ASSERT_TRUE(a.start.has_value());
        ASSERT_EQ(a.start->firmwareVersion, std::string(700, 'v')) << a.attempt;
        const std::size_t dash = a.attempt.rfind('-');
        found[a.attempt.substr(0, dash)].push_back(std::stol(a.attempt.substr(dash + 1)));
    }
    for (const auto& [name, acks] : acknowledged) {
        const std::vector<long>& got = found[name];
        // In order, none twice; at most one more than it acknowledged (the
        // append under way when it died may have got through whole).
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<long>(i)) << name;
        for (long n : acks) EXPECT_LT(static_cast<std::size_t>(n), got.size()) << name << " lost record " << n;
        EXPECT_LE(got.size(), acks.size() + 1) << name;
    }
}

}  // namespace
}  // namespace kt17::test

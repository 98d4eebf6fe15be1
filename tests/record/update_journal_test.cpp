// The journal the window and kt17ctl keep: two records per attempt, linked by
// the attempt's id, with the facts of the start and the end; a record that
// cannot be written is told to whoever asked and otherwise changes nothing.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record/history_reader.h"
#include "record/update_journal.h"
#include "tests/record/scratch_place.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

const std::string kAbc = "abc";
// Views the bytes of kAbc, so kAbc must stay defined above it: objects in one source file are
// initialised in order.
const std::span<const std::uint8_t> kImage(reinterpret_cast<const std::uint8_t*>(kAbc.data()), kAbc.size());
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Time as the test moves it.
struct TestClock {
    UtcTime utc = *ParseUtcTime("2026-12-21T10:00:00Z");
    std::chrono::steady_clock::time_point steady{};

    // Moves both clocks by the same step, so the times written and the duration measured agree.
    void advance(std::chrono::milliseconds by) {
        utc += by;
        steady += by;
    }
    // Both functions keep a pointer to this object, so it must outlive the journal that uses them.
    // Declaring it before the journal sees to that.
    UpdateJournal::Clock clock() {
        return {[this] { return utc; }, [this] { return steady; }};
    }
};

// Reads the record through a HistoryFile of its own, so it sees what reached the disk and not what
// the journal remembers. The checks do not stop the test, and the attempts are returned either
// way.
std::vector<UpdateAttempt> Attempts(const ScratchPlace& scratch) {
    const HistoryQuery query = QueryHistory(HistoryFile(scratch.place()));
    EXPECT_TRUE(query.status.ok());
    EXPECT_TRUE(query.warnings.empty());
    return query.attempts;
}

TEST(UpdateJournal, AnAttemptLeavesItsStartAndItsEndLinked) {
    ScratchPlace scratch;
    TestClock time;
    UpdateJournal journal(HistoryFile(scratch.place()), kProgramCli, "0.1", kImage);
    journal.setClock(time.clock());

    journal.started({"21436587A9CBED0F10325476", 0x88, "F1.19"});
    EXPECT_TRUE(journal.lastWrite().ok());
    // The start is on the disk before the update goes on.
    ASSERT_EQ(Attempts(scratch).size(), 1u);
    // These 42.5 seconds come back twice below: as the end time 10:00:42.500 and as a duration of
    // 42500 ms.
    time.advance(42'500ms);
    // With 2999 blocks of 16 bytes written from 0x6000, the next one, which failed, starts at
    // 0x11B70.
    journal.ended({UpdateOutcome::BlockFailed, 2999, 0x6000 + 2999 * 16, BreakReason::None});
    EXPECT_TRUE(journal.lastWrite().ok());

    const auto attempts = Attempts(scratch);
    ASSERT_EQ(attempts.size(), 1u);
    const UpdateAttempt& a = attempts[0];
    // Stops the test here if a half is missing, because both optionals are dereferenced below.
    ASSERT_TRUE(a.start && a.end);
    EXPECT_EQ(a.attempt.size(), 32u);
    EXPECT_EQ(a.start->attempt, a.end->attempt);
    // ended() is given no serial, so finding it in the end record shows that the journal carried
    // it over from started().
    for (const UpdateRecord* r : {&*a.start, &*a.end}) {
        EXPECT_EQ(r->program, "kt17ctl");
        EXPECT_EQ(r->toolVersion, "0.1");
        EXPECT_EQ(r->imageSha256, kAbcDigest);
        EXPECT_EQ(r->serial, "21436587A9CBED0F10325476");
    }
    EXPECT_EQ(FormatUtcTime(a.start->time), "2026-12-21T10:00:00.000Z");
    EXPECT_EQ(a.start->firmwareState, 0x88);
    EXPECT_EQ(a.start->firmwareVersion, "F1.19");
    EXPECT_EQ(FormatUtcTime(a.end->time), "2026-12-21T10:00:42.500Z");
    EXPECT_EQ(a.end->outcome, UpdateOutcome::BlockFailed);
    EXPECT_EQ(a.end->blocksWritten, 2999);
    EXPECT_EQ(a.end->failedAddress, 0x6000 + 2999 * 16);
    EXPECT_EQ(a.end->durationMs, 42500);
}

TEST(UpdateJournal, EveryAttemptHasAnIdOfItsOwnAndAnEndAloneGetsOneToo) {
    ScratchPlace scratch;
    UpdateJournal journal(HistoryFile(scratch.place()), kProgramWindow, "0.1", kImage);
    for (int i = 0; i < 3; ++i) {
        journal.started({});
        journal.ended({UpdateOutcome::Success, 6656, std::nullopt, BreakReason::None});
    }
    // The third attempt already has its end, so this one must not be joined to it: it has to show
    // up as a fourth attempt without a start.
    journal.ended({UpdateOutcome::Removed, 5, std::nullopt, BreakReason::None});
    const auto attempts = Attempts(scratch);
    ASSERT_EQ(attempts.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(attempts[i].start && attempts[i].end) << i;
    EXPECT_FALSE(attempts[3].start.has_value());
    EXPECT_EQ(attempts[3].end->blocksWritten, 5);
    EXPECT_TRUE(attempts[0].start->serial.empty());
}

TEST(UpdateJournal, ARecordThatCannotBeWrittenIsToldAndNothingElse) {
    ScratchPlace scratch;
    // A plain file where the directory should be makes every append fail, and its text shows later
    // that nothing replaced it.
    WriteFileBytes(scratch.root() / "kt17-updater", "not a directory");
    UpdateJournal journal(HistoryFile(scratch.place()), kProgramCli, "0.1", kImage);
    std::vector<HistoryStatus> told;
    journal.onWriteFailed = [&](const HistoryStatus& status) {
        // Stored before the throw, so both calls are counted although neither returns normally.
        // The journal has to keep the exception from its caller.
        told.push_back(status);
        throw std::runtime_error("stderr is closed");
    };
    EXPECT_NO_THROW(journal.started({"S", 1, "F1.19"}));
    EXPECT_FALSE(journal.lastWrite().ok());
    EXPECT_NO_THROW(journal.ended({UpdateOutcome::Success, 6656, std::nullopt, BreakReason::None}));
    // One call for the start and one for the end: the first failure does not silence the second.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[0].ok());
    EXPECT_EQ(FileBytes(scratch.root() / "kt17-updater"), "not a directory");
}

}  // namespace
}  // namespace kt17::test

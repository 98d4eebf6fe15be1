// The record's file itself: appends read back in order, a line torn by a
// crash is ended before the next one goes on, appends from many writers at
// once never mix, and a place that cannot hold the record says so.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "record/history_file.h"
#include "record/history_reader.h"
#include "record/record_json.h"
#include "tests/record/record_samples.h"
#include "tests/record/scratch_place.h"

namespace kt17::test {
namespace {

TEST(HistoryFile, AppendsReadBackInOrderEachOnALineOfItsOwn) {
    ScratchPlace scratch;
    const HistoryFile file(scratch.place());
    std::string bytes = "left over";
    ASSERT_TRUE(file.read(bytes).ok());  // not made yet: empty
    EXPECT_EQ(bytes, "");
    for (const char* line : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}) ASSERT_TRUE(file.append(line).ok());
    // A line end inside a line would make two records of one.
    EXPECT_EQ(file.append("{\"n\":\n4}").error, HistoryError::WriteFailed);
    ASSERT_TRUE(file.read(bytes).ok());
    EXPECT_EQ(bytes, "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
    EXPECT_EQ(FileBytes(scratch.recordFile()), bytes);
}

TEST(HistoryFile, ALineTornByACrashIsEndedBeforeTheNextRecord) {
    ScratchPlace scratch;
    const std::string whole = EncodeRecord(StartRecord("a", "2026-12-01T09:00:00Z"));
    const std::string torn = EncodeRecord(EndRecord("a", "2026-12-01T09:01:00Z")).substr(0, 40);
    WriteFileBytes(scratch.recordFile(), whole + "\n" + torn);
    const HistoryFile file(scratch.place());
    ASSERT_TRUE(file.append(EncodeRecord(StartRecord("b", "2026-12-02T09:00:00Z"))).ok());

    const HistoryQuery query = QueryHistory(file);
    ASSERT_TRUE(query.status.ok());
    ASSERT_EQ(query.attempts.size(), 2u);
    EXPECT_EQ(query.attempts[0].attempt, "a");
    EXPECT_FALSE(query.attempts[0].end.has_value());  // shown as "no end recorded"
    EXPECT_EQ(query.attempts[1].attempt, "b");
    EXPECT_EQ(query.warnings, std::vector<std::string>{"строка 2 журнала обновлений не является записью и пропущена"});
}

// Threads of one process each open the file for themselves, as processes do.
TEST(HistoryFile, WritersAtOnceNeverMixTheirLines) {
    ScratchPlace scratch;
    constexpr int kWriters = 8;
    constexpr int kEach = 40;
    std::vector<std::thread> writers;
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            const HistoryFile file(scratch.place());
            for (int i = 0; i < kEach; ++i) {
                // Long lines: a write this size is no longer one page.
                UpdateRecord r = StartRecord(std::to_string(w) + "-" + std::to_string(i), "2026-12-01T09:00:00Z");
                r.firmwareVersion = std::string(6000, static_cast<char>('a' + w));
                if (!file.append(EncodeRecord(r), std::chrono::seconds(30)).ok()) ++failures[static_cast<std::size_t>(w)];
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));

    const HistoryQuery query = QueryHistory(HistoryFile(scratch.place()));
    EXPECT_TRUE(query.warnings.empty());
    ASSERT_EQ(query.attempts.size(), static_cast<std::size_t>(kWriters * kEach));
    std::vector<int> next(kWriters, 0);
    for (const auto& a : query.attempts) {
        const int w = std::stoi(a.attempt);
        EXPECT_EQ(a.attempt, std::to_string(w) + "-" + std::to_string(next[static_cast<std::size_t>(w)]++));
        EXPECT_EQ(a.start->firmwareVersion, std::string(6000, static_cast<char>('a' + w)));
    }
}

TEST(HistoryFile, APlaceThatIsAFileCannotHoldTheRecord) {
    ScratchPlace scratch;
    WriteFileBytes(scratch.root() / "kt17-updater", "a file where the directory should be");
    const HistoryFile file(scratch.place());
    const HistoryStatus status = file.append("{}");
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(status.text().empty());
    std::string bytes;
    EXPECT_FALSE(file.read(bytes).ok());
    EXPECT_EQ(FileBytes(scratch.root() / "kt17-updater"), "a file where the directory should be");
}

}  // namespace
}  // namespace kt17::test

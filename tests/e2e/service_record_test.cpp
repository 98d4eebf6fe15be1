// The service record of updates run through the real window over the
// simulated instrument: one start and one end per update with the facts the
// window showed, an unplug's block, and a record that cannot be written
// changing nothing the technician sees.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "firmware/firmware_image.h"
#include "kt17_version.h"
#include "record/history_reader.h"
#include "record/sha256.h"
#include "record/update_journal.h"
#include "tests/e2e/window_rig.h"
#include "tests/record/scratch_place.h"

namespace kt17::test {
namespace {

constexpr int kBlocks = static_cast<int>(kFirmwareImageSize / 16);

class ServiceRecord : public ::testing::Test {
protected:
    ScratchPlace scratch;
    UpdateJournal journal{HistoryFile(scratch.place()), kProgramWindow, KT17_VERSION_STRING, FirmwareImage()};
    WindowRig rig{false, &journal};

    void connectAndWaitForButton() {
        rig.plugInstrument();
        ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    }

    std::vector<UpdateAttempt> attempts() {
        const HistoryQuery query = QueryHistory(journal.file());
        EXPECT_TRUE(query.status.ok()) << query.status.text();
        EXPECT_TRUE(query.warnings.empty());
        return query.attempts;
    }
};

TEST_F(ServiceRecord, AWholeUpdateLeavesOneStartAndOneEndWithWhatTheWindowShowed) {
    connectAndWaitForButton();
    const auto clicked = std::chrono::system_clock::now();
    // The start is on the disk before the first block, so before the erase.
    std::size_t recordsAtFirstBlock = 0;
    rig.instrument->onBlockWritten([&](int blocks) {
        if (blocks == 1) recordsAtFirstBlock = ParseHistory(FileBytes(scratch.recordFile())).records.size();
    });
    rig.form().B1().click();
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.updateRunning() && rig.form().Timer1().enabled(); }));
    const auto finished = std::chrono::system_clock::now();

    EXPECT_EQ(recordsAtFirstBlock, 1u);
    EXPECT_EQ(rig.logLines(), (std::vector<std::string>{"Очистка успешно", "Прошивка успешно"}));
    const auto all = attempts();
    ASSERT_EQ(all.size(), 1u);
    const UpdateAttempt& a = all[0];
    ASSERT_TRUE(a.start && a.end);
    EXPECT_EQ(ParseHistory(FileBytes(scratch.recordFile())).records.size(), 2u);
    for (const UpdateRecord* r : {&*a.start, &*a.end}) {
        EXPECT_EQ(r->program, "window");
        EXPECT_EQ(r->toolVersion, KT17_VERSION_STRING);
        EXPECT_EQ(r->imageSha256, Sha256Hex(FirmwareImage()));
        EXPECT_EQ(r->serial, rig.form().E1().text().toStdString());
        EXPECT_EQ(r->serial, "21436587A9CBED0F10325476");
    }
    EXPECT_EQ(a.start->firmwareState, 1);
    EXPECT_EQ(a.start->firmwareVersion, "F1.19");
    EXPECT_EQ(a.end->outcome, UpdateOutcome::Success);
    EXPECT_EQ(a.end->blocksWritten, kBlocks);
    EXPECT_FALSE(a.end->failedAddress.has_value());
    // Times in UTC within the run, the duration the one between them.
    const auto toMs = [](auto t) { return std::chrono::time_point_cast<std::chrono::milliseconds>(t); };
    EXPECT_GE(a.start->time, toMs(clicked) - std::chrono::seconds(1));
    EXPECT_LE(a.end->time, toMs(finished) + std::chrono::seconds(1));
    EXPECT_LE(a.start->time, a.end->time);
    EXPECT_NEAR(static_cast<double>(a.end->durationMs),
                static_cast<double>((a.end->time - a.start->time).count()), 1000.0);
    EXPECT_GT(a.end->durationMs, 6656);  // one tick of 1 ms per block at least
}

TEST_F(ServiceRecord, AnUnplugMidUpdateEndsTheAttemptAsRemovedAtItsBlock) {
    connectAndWaitForButton();
    bool unplugged = false;
    rig.instrument->onBlockWritten([&](int blocks) {
        if (blocks == 3000 && !unplugged) {
            unplugged = true;
            QTimer::singleShot(0, &rig.form(), [&] { rig.unplugInstrument(); });
        }
    });
    rig.form().B1().click();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.label1() == "Подключите устройство "; }));

    const auto all = attempts();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_TRUE(all[0].start && all[0].end);
    EXPECT_EQ(all[0].end->outcome, UpdateOutcome::Removed);
    EXPECT_EQ(all[0].end->blocksWritten, 3000);
}

// The same update, with the record's place taken by a file: not a word of it
// in the window, and the update runs to its end.
TEST(ServiceRecordUnwritable, TheWindowShowsNothingNewAndTheUpdateRunsOn) {
    ScratchPlace scratch;
    WriteFileBytes(scratch.root() / "kt17-updater", "in the way");
    UpdateJournal journal(HistoryFile(scratch.place()), kProgramWindow, KT17_VERSION_STRING, FirmwareImage());
    WindowRig rig(false, &journal);
    rig.plugInstrument();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.form().B1().isEnabled(); }));
    rig.form().B1().click();
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.updateRunning() && rig.form().Timer1().enabled(); }));

    EXPECT_FALSE(journal.lastWrite().ok());
    EXPECT_EQ(rig.logLines(), (std::vector<std::string>{"Очистка успешно", "Прошивка успешно"}));
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_TRUE(rig.flashEqualsImage());
    EXPECT_EQ(rig.form().Pr1().value(), static_cast<int>(kFirmwareImageSize));
}

}  // namespace
}  // namespace kt17::test

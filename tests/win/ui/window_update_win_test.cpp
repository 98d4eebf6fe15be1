// A technician's session through the native window over the simulated
// instrument: the instrument is found and shown, the update runs on the
// window's own timers to the end, a box is met and dismissed as a user would.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/updater.h"
#include "device/command_set.h"
#include "device/exchange_services.h"
#include "firmware/firmware_image.h"
#include "kt17_version.h"
#include "record/history_reader.h"
#include "record/update_journal.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"
#include "tests/record/scratch_place.h"
#include "tests/win/ui/box_watcher_win.h"
#include "tests/win/ui/pump_win.h"
#include "tests/win/ui/win_probe.h"
#include "ui/ui_event_loop.h"
#include "ui/win/log_list.h"
#include "ui/win/message_boxes.h"
#include "ui/win/tmform.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
constexpr int kBlocks = static_cast<int>(kFirmwareImageSize / 16);

class SleepPause final : public Pause {
public:
    void pause(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The whole program around the native window, with the system's own boxes;
// only the HID backend is simulated.
class WindowSession : public ::testing::Test {
protected:
    UiEventLoop loop;
    sim::SimBackend backend{loop};
    std::shared_ptr<sim::SimInstrument> instrument = std::make_shared<sim::SimInstrument>();
    SleepPause pause;
    NativeMessageBoxes boxes;
    ScratchPlace recordPlace;
    UpdateJournal journal{HistoryFile(recordPlace.place()), kProgramWindow, KT17_VERSION_STRING, FirmwareImage()};
    TMForm form;
    std::unique_ptr<Updater> updater;
    sim::SimBackend::Plug plugged{};

    void SetUp() override {
        updater = std::make_unique<Updater>(
            form, loop, UpdaterEnvironment{backend, backend.hotplug(), pause, boxes, {}, FirmwareImage(), false, &journal});
        form.show();
    }

    void TearDown() override {
        updater.reset();
        PumpFor(10ms);
    }

    void plug() { plugged = backend.plug(0xFF4D, 0xF524, instrument); }
    void unplug() { backend.unplug(plugged); }

    bool updateRunning() { return form.Timer2().enabled() || form.Timer3().enabled(); }

    void connectAndWaitForButton() {
        plug();
        ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(form.B1()) != FALSE; }, 30s));
    }

    void clickAndWaitForEnd() {
        SendMessageW(form.B1(), BM_CLICK, 0, 0);
        ASSERT_TRUE(PumpUntil([&] { return !updateRunning() && form.Timer1().enabled(); }, 120s));
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const std::wstring& line : LogLines(form.LB())) lines.push_back(Utf8Of(line));
        return lines;
    }

    bool flashEqualsImage() const {
        const auto image = FirmwareImage();
        const auto flash = instrument->flash();
        return std::equal(image.begin(), image.end(), flash.begin() + kFirstAddress);
    }

    LRESULT progress() const { return SendMessageW(form.Pr1(), PBM_GETPOS, 0, 0); }

    // The service record's attempts, each with its start and end.
    std::vector<UpdateAttempt> recorded() {
        const HistoryQuery query = QueryHistory(journal.file());
        EXPECT_TRUE(query.status.ok()) << query.status.text();
        EXPECT_TRUE(query.warnings.empty());
        for (const UpdateAttempt& a : query.attempts) EXPECT_TRUE(a.start && a.end) << a.attempt;
        return query.attempts;
    }
};

TEST_F(WindowSession, AWholeUpdateFlashesTheImageAndPollingTakesOver) {
    BoxWatcher watcher;
    connectAndWaitForButton();
    EXPECT_EQ(Utf8Of(TextOf(form.hwnd())), "Прошивка версии F1.19 для квирон КТ-17");
    EXPECT_EQ(Utf8Of(TextOf(form.Label1())), "Текущая версия прошивки F1.19");
    EXPECT_EQ(Utf8Of(TextOf(form.E1())), "21436587A9CBED0F10325476");
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Квирон КТ-17 подключен"}));

    const auto start = std::chrono::steady_clock::now();
    clickAndWaitForEnd();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("whole update through the native window: %.2f s (%.3f ms per block)\n", seconds,
                seconds * 1e3 / kBlocks);

    EXPECT_TRUE(flashEqualsImage());
    EXPECT_EQ(instrument->blocksWritten(), kBlocks);
    EXPECT_EQ(instrument->cell(cellFirmwareState), 1);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Очистка успешно", "Прошивка успешно"}));
    EXPECT_EQ(SendMessageW(form.Pr1(), PBM_GETRANGE, FALSE, 0), static_cast<LRESULT>(kFirmwareImageSize));
    EXPECT_EQ(progress(), static_cast<LRESULT>(kFirmwareImageSize));
    EXPECT_EQ(watcher.count(), 0u);
    const auto attempts = recorded();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].start->serial, "21436587A9CBED0F10325476");
    EXPECT_EQ(attempts[0].start->firmwareVersion, "F1.19");
    EXPECT_EQ(attempts[0].end->outcome, UpdateOutcome::Success);
    EXPECT_EQ(attempts[0].end->blocksWritten, kBlocks);

    // The next polling tick offers the button again.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(form.B1()) != FALSE; }, 5s));
    EXPECT_EQ(Utf8Of(TextOf(form.Label1())), "Текущая версия прошивки F1.19");
}

TEST_F(WindowSession, AWrongSumStopsTheUpdateWithTheOwnerlessBox) {
    BoxWatcher watcher(200ms);
    connectAndWaitForButton();
    constexpr int kGoodBlocks = 100;
    instrument->onBlockWritten([&](int blocks) {
        if (blocks == kGoodBlocks) instrument->answerWrongSum(1);
    });
    SendMessageW(form.B1(), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return watcher.count() == 1 && BoxWatcher::openBoxes() == 0; }, 60s));
    PumpFor(200ms);

    const auto seen = watcher.seen();
    EXPECT_EQ(seen[0].text, L"Сбой записи 1 ");
    EXPECT_EQ(seen[0].caption, L"");
    EXPECT_FALSE(seen[0].hasIcon);
    EXPECT_FALSE(seen[0].owned);
    EXPECT_EQ(instrument->blocksWritten(), kGoodBlocks);  // nothing after the failed block
    EXPECT_FALSE(updateRunning());
    EXPECT_FALSE(form.Timer1().enabled());  // halted until the instrument goes
    EXPECT_FALSE(IsWindowEnabled(form.B1()));
    EXPECT_EQ(progress(), (kGoodBlocks + 1) * 16);
    EXPECT_EQ(Utf8Of(TextOf(form.Label1())), "Обновление прошивки");
    const auto attempts = recorded();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].end->outcome, UpdateOutcome::BlockFailed);
    EXPECT_EQ(attempts[0].end->blocksWritten, kGoodBlocks);
    EXPECT_EQ(attempts[0].end->failedAddress, kFirstAddress + kGoodBlocks * 16);
}

TEST_F(WindowSession, UnplugMidUpdateStopsItAndASecondUpdateSucceeds) {
    BoxWatcher watcher;
    connectAndWaitForButton();
    // The hook runs inside the transfer; the unplug comes as soon as the loop
    // gets to it, which on a busy machine may be after the next block's tick.
    int blocksAtUnplug = -1;
    instrument->onBlockWritten([&](int blocks) {
        if (blocks == 3000) loop.post([&] {
            blocksAtUnplug = instrument->blocksWritten();
            unplug();
        });
    });
    SendMessageW(form.B1(), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Utf8Of(TextOf(form.Label1())) == "Подключите устройство "; }, 60s));
    EXPECT_FALSE(updateRunning());
    EXPECT_TRUE(form.Timer1().enabled());
    EXPECT_EQ(progress(), 0);
    EXPECT_EQ(logLines().back(), "Квирон КТ-17 отключен");
    EXPECT_NE(instrument->cell(cellFirmwareState), 1);

    instrument->onBlockWritten({});
    connectAndWaitForButton();
    clickAndWaitForEnd();
    EXPECT_TRUE(flashEqualsImage());
    EXPECT_EQ(instrument->cell(cellFirmwareState), 1);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Очистка успешно", "Прошивка успешно"}));
    // A block tick that falls between the unplug and its notice fails its
    // transfers and its sum test: its box may have come and been dismissed.
    for (const SeenBox& box : watcher.seen()) EXPECT_EQ(box.text, L"Сбой записи 1 ");
    const auto attempts = recorded();
    ASSERT_EQ(attempts.size(), 2u);
    // As the window told it: the box, if it came, ended the first attempt.
    EXPECT_EQ(attempts[0].end->outcome, watcher.count() == 0 ? UpdateOutcome::Removed : UpdateOutcome::BlockFailed);
    EXPECT_GE(blocksAtUnplug, 3000);
    EXPECT_EQ(attempts[0].end->blocksWritten, blocksAtUnplug);
    EXPECT_EQ(attempts[1].end->outcome, UpdateOutcome::Success);
}

}  // namespace
}  // namespace kt17::test

// The message boxes as the system lists them, and what goes on being handled
// while one is open.

#include <windows.h>

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/single_instance_report.h"
#include "device/win/utf16.h"
#include "tests/win/ui/box_watcher_win.h"
#include "tests/win/ui/pump_win.h"
#include "ui/ui_event_loop.h"
#include "ui/win/message_boxes.h"
#include "ui/win/tmform.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

struct BoxRow {
    const char* name;
    const char* text;
    const char* caption;
    BoxIcon icon;
};

const BoxRow kBoxes[] = {
    {"WriteError", "Ошибка записи", "", BoxIcon::None},
    {"BlockSumMismatch", "Сбой записи 1 ", "", BoxIcon::None},
    {"SecondInstance", kSecondInstanceText, "C:/Program Files/kt17-updater/kt17-updater.exe", BoxIcon::Error},
};

void PrintTo(const BoxRow& row, std::ostream* out) { *out << row.name; }

class MessageBox : public ::testing::TestWithParam<BoxRow> {};

TEST_P(MessageBox, IsOwnerlessWithItsTextCaptionIconAndOnlyOK) {
    const BoxRow& row = GetParam();
    BoxWatcher watcher;
    NativeMessageBoxes boxes;
    boxes.show(row.text, row.caption, row.icon);  // returns once the watcher pressed OK
    const auto seen = watcher.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Utf16FromUtf8(row.text), seen[0].text);
    EXPECT_EQ(Utf16FromUtf8(row.caption), seen[0].caption);
    EXPECT_FALSE(seen[0].owned);
    EXPECT_EQ(seen[0].buttons, (std::vector<std::wstring>{L"OK"}));
    EXPECT_EQ(seen[0].hasIcon, row.icon == BoxIcon::Error);
    EXPECT_EQ(seen[0].errorIcon, row.icon == BoxIcon::Error);
    EXPECT_EQ(BoxWatcher::openBoxes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Texts, MessageBox, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<BoxRow>& row) { return std::string(row.param.name); });

// While a box is open, the window stays usable and the loop keeps working:
// posted calls run in their order, the window's clicks and timer ticks are
// handled, closing the window is not held up.
TEST(OpenMessageBox, LeavesTheWindowUsableAndThePostedCallsRunning) {
    UiEventLoop loop;
    TMForm form;
    form.show();
    NativeMessageBoxes boxes;
    BoxWatcher watcher(700ms);

    std::vector<int> order;
    int polls = 0;
    form.hooks().Timer1Timer = [&] { ++polls; };
    form.hooks().B1Click = [&] {
        for (int i = 0; i < 3; ++i) loop.post([&order, i] { order.push_back(i); });
        // The window is usable from another program while the box is open.
        PostMessageW(form.Button1(), BM_CLICK, 0, 0);
        boxes.show("Ошибка записи", "", BoxIcon::None);
    };
    form.appendLog("Сбой записи");
    form.setB1Enabled(true);
    SendMessageW(form.B1(), BM_CLICK, 0, 0);

    ASSERT_EQ(watcher.count(), 1u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));  // ran inside the box's loop
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETCOUNT, 0, 0), 0);  // the clear button was clicked meanwhile
    EXPECT_GE(polls, 1);  // Timer1 (500 ms) ticked inside the box
}

TEST(OpenMessageBox, ClosingTheWindowEndsTheBoxAndTheLoop) {
    TMForm form;
    form.show();
    NativeMessageBoxes boxes;
    int closes = 0;
    form.hooks().FormClose = [&] { ++closes; };
    bool returned = false;
    form.hooks().B1Click = [&] {
        PostMessageW(form.hwnd(), WM_CLOSE, 0, 0);
        boxes.show("Ошибка записи", "", BoxIcon::None);  // nobody presses OK
        returned = true;
    };
    form.setB1Enabled(true);
    const int quitsBefore = QuitsSeen();
    SendMessageW(form.B1(), BM_CLICK, 0, 0);
    EXPECT_TRUE(returned);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form.isOpen());
    EXPECT_EQ(BoxWatcher::openBoxes(), 0u);
    PumpFor(20ms);
    EXPECT_EQ(QuitsSeen(), quitsBefore + 1);  // the box handed the end of the loop on
}

TEST(UiEventLoopWin, RunsPostedCallsInOrderFromAnyThreadOneAtATime) {
    UiEventLoop loop;
    std::vector<int> order;
    std::thread other([&] {
        for (int i = 0; i < 100; ++i) loop.post([&order, i] { order.push_back(i); });
    });
    other.join();
    bool nestedRanInside = false;
    loop.post([&] {
        loop.post([&] { order.push_back(1000); });
        nestedRanInside = order.back() == 1000;  // never inside the caller
        throw std::runtime_error("a posted call that fails");
    });
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 101; }, 5s));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(order.back(), 1000);
    EXPECT_FALSE(nestedRanInside);
}

TEST(UiEventLoopWin, DropsCallsStillQueuedWhenItGoes) {
    int ran = 0;
    {
        UiEventLoop loop;
        loop.post([&] { ++ran; });
    }
    PumpFor(20ms);
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace kt17::test

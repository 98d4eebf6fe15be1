// Keyboard focus, which belongs to the one active window of the display:
// these tests run alone (RUN_SERIAL), so no other test's window takes it.

#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/win/ui/pump_win.h"
#include "tests/win/ui/win_probe.h"
#include "ui/win/tmform.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

class FocusTest : public ::testing::Test {
protected:
    TMForm form;

    void SetUp() override {
        form.show();
        SetForegroundWindow(form.hwnd());
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form.hwnd(); }, 2s));
    }

    // Under Xvfb with no window manager the display may take the activation
    // away for a moment (a window of an earlier program going), and a window
    // that is not active has no focus: such a step is taken again.
    HWND focusAfterTab(HWND from, bool backward) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            SetForegroundWindow(form.hwnd());
            PumpUntil([&] { return GetForegroundWindow() == form.hwnd(); }, 1s);
            SetFocus(from);
            if (GetFocus() != from) continue;
            BYTE keys[256];
            GetKeyboardState(keys);
            keys[VK_SHIFT] = backward ? 0x80 : 0;
            SetKeyboardState(keys);
            PostMessageW(from, WM_KEYDOWN, VK_TAB, 0);
            PumpFor(10ms);
            keys[VK_SHIFT] = 0;
            SetKeyboardState(keys);
            if (HWND reached = GetFocus()) return reached;
        }
        return nullptr;
    }

    std::vector<HWND> tabWalk(HWND start, int steps, bool backward) {
        std::vector<HWND> visited{start};
        for (int i = 0; i < steps; ++i) visited.push_back(focusAfterTab(visited.back(), backward));
        return visited;
    }
};

TEST_F(FocusTest, TabFollowsTheCreationOrderAndSkipsWhatTakesNoFocus) {
    form.setB1Enabled(true);
    EXPECT_EQ(tabWalk(form.B1(), 4, false),
              (std::vector<HWND>{form.B1(), form.LB(), form.E1(), form.Button1(), form.B1()}));
    EXPECT_EQ(tabWalk(form.B1(), 4, true),
              (std::vector<HWND>{form.B1(), form.Button1(), form.E1(), form.LB(), form.B1()}));

    form.setB1Enabled(false);  // as at start: the disabled button is passed over
    EXPECT_EQ(tabWalk(form.LB(), 3, false), (std::vector<HWND>{form.LB(), form.E1(), form.Button1(), form.LB()}));
}

TEST_F(FocusTest, DisablingTheFocusedButtonHandsTheFocusOn) {
    form.setB1Enabled(true);
    SetFocus(form.B1());
    ASSERT_EQ(GetFocus(), form.B1());
    form.setB1Enabled(false);
    EXPECT_EQ(GetFocus(), form.LB());
}


TEST_F(FocusTest, TheWindowGivesTheFocusToItsFirstControlThatTakesIt) {
    // B1 is disabled at start: the log is the first to take the focus.
    EXPECT_EQ(GetFocus(), form.LB());
    SetFocus(form.E1());
    SendMessageW(form.hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(form.hwnd());
    EXPECT_EQ(GetFocus(), form.E1());  // back where the user left it
}

TEST_F(FocusTest, TextTypedIntoTheSerialBoxChangesNothingElse) {
    SetFocus(form.E1());
    for (const wchar_t typed : std::wstring(L"12ab\t")) PostMessageW(form.E1(), WM_CHAR, typed, 0);
    PumpUntil([&] { return GetFocus() != form.E1(); }, 2s);  // the Tab, last, was handled
    EXPECT_EQ(TextOf(form.E1()), L"12ab");  // Tab moves on, it is not typed
    EXPECT_EQ(TextOf(form.Label1()), L"Квирон КТ");
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(IsWindowEnabled(form.B1()));
    form.setE1("0123456789AB");  // until the polling writes the serial number
    EXPECT_EQ(TextOf(form.E1()), L"0123456789AB");
}

}  // namespace
}  // namespace kt17::test

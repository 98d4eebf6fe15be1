// The window read back through the system's window API, as another program
// (or the user) meets it.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "device/win/utf16.h"
#include "tests/contract/window_table_contract.h"
#include "tests/win/ui/pump_win.h"
#include "tests/win/ui/win_probe.h"
#include "ui/win/log_list.h"
#include "ui/win/tmform.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;
using Getter = HWND (TMForm::*)() const;

struct ComponentRow {
    const char* name;
    Getter component;
    const wchar_t* className;
    RECT place;  // left, top, width, height; a label's size is the one its text gave it
    const wchar_t* text;
    const wchar_t* face;  // null: no font of its own to check
    int height;           // as the layout gives it: negative character height, positive cell height
    bool bold;
    bool label;
};

const ComponentRow kComponents[] = {
    {"Label1", &TMForm::Label1, L"Static", {11, 70, 94, 20}, L"Квирон КТ", L"MS Sans Serif", -16, true, true},
    {"Label2", &TMForm::Label2, L"Static", {8, 155, 99, 16}, L"Серийный номер", L"Tahoma", 16, false, true},
    {"L3", &TMForm::L3, L"Static", {280, 177, 5, 20}, L"", L"Tahoma", 20, false, true},
    {"Batareika", &TMForm::BatteryCaption, L"Static", {280, 155, 62, 16}, L"Батарейка", L"Tahoma", 16, false, true},
    {"L4", &TMForm::L4, L"Static", {10, 274, 5, 19}, L"", L"Tahoma", -16, false, true},
    {"B1", &TMForm::B1, L"Button", {5, 5, 371, 42}, L"Обновить прошивку", L"MS Sans Serif", -13, true, false},
    {"Pr1", &TMForm::Pr1, L"msctls_progress32", {5, 53, 370, 16}, L"", nullptr, 0, false, false},
    {"LB", &TMForm::LB, L"ListBox", {382, 6, 202, 259}, L"", L"Tahoma", -12, false, false},
    {"G6", &TMForm::G6, L"Button", {5, 92, 370, 58}, L"Дополнительно", L"Tahoma", -13, false, false},
    {"C1", &TMForm::C1, L"Button", {12, 38, 258, 17}, L" Калибровка", L"Tahoma", -13, false, false},
    {"C3", &TMForm::C3, L"Button", {12, 19, 194, 17}, L"Рокировка действий в меню", L"Tahoma", -13, false, false},
    {"E1", &TMForm::E1, L"Edit", {9, 179, 245, 21}, L"", L"Tahoma", -11, false, false},
    {"Button1", &TMForm::Button1, L"Button", {382, 271, 204, 25}, L"Очистка экрана", L"Tahoma", -11, false, false},
};

void PrintTo(const ComponentRow& row, std::ostream* out) { *out << row.name; }

class Component : public ::testing::TestWithParam<ComponentRow> {
protected:
    TMForm form;
};

TEST_P(Component, StandsAtItsPlaceWithItsTextAndFont) {
    const ComponentRow& row = GetParam();
    HWND control = (form.*row.component)();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(_wcsicmp(ClassOf(control).c_str(), row.className), 0) << Utf8Of(ClassOf(control));
    EXPECT_EQ(TextOf(control), row.text);
    const RECT place = PlaceOf(control);
    EXPECT_EQ(place.left, row.place.left);
    EXPECT_EQ(place.top, row.place.top);
    if (!row.label) {
        EXPECT_EQ(place.right, row.place.right);
        EXPECT_EQ(place.bottom, row.place.bottom);
    }
    if (row.face != nullptr) {
        const LOGFONTW font = FontOf(control);
        EXPECT_STREQ(font.lfFaceName, row.face);
        EXPECT_EQ(font.lfHeight, row.height);  // handed to the system as it is
        EXPECT_EQ(font.lfWeight, row.bold ? FW_BOLD : FW_NORMAL);
        EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    }
}

bool DrawnWith(HWND control, const wchar_t* face) {
    return face != nullptr && FaceOf(control) == face;
}

// The system reads the height the Windows way: a negative one is the
// character height, a positive one the cell height. Checked where the face
// itself is there (wine's Tahoma: see scripts/build-windows); wine puts
// whole pixels per em where Windows scales finer, so a pixel either way.
TEST_P(Component, FontHasTheHeightTheLayoutGives) {
    const ComponentRow& row = GetParam();
    HWND control = (form.*row.component)();
    if (!DrawnWith(control, row.face)) GTEST_SKIP() << "the face is not installed";
    const TEXTMETRICW metrics = MetricsOf(control);
    if (row.height < 0) {
        EXPECT_NEAR(metrics.tmHeight - metrics.tmInternalLeading, -row.height, 1);
    } else {
        EXPECT_NEAR(metrics.tmHeight, row.height, 1);
    }
}

// A label is as wide as its text (a space when empty) and as tall as a line
// of its font; with Tahoma that is about the size the layout was drawn with.
TEST_P(Component, LabelIsSizedToItsText) {
    const ComponentRow& row = GetParam();
    if (!row.label) GTEST_SKIP() << "not a label";
    HWND label = (form.*row.component)();
    const RECT place = PlaceOf(label);
    const std::wstring measured = std::wstring(row.text).empty() ? L" " : row.text;
    EXPECT_EQ(place.right, TextExtent(label, measured).cx);
    EXPECT_EQ(place.bottom, MetricsOf(label).tmHeight);
    if (DrawnWith(label, L"Tahoma")) {
        // Hinted glyph widths at wine's whole-pixel sizes run a few pixels
        // wider over a word than Windows' own.
        EXPECT_NEAR(place.right, row.place.right, 6);
        EXPECT_NEAR(place.bottom, row.place.bottom, 1);
    }
    EXPECT_NE(GetWindowLongPtrW(label, GWL_STYLE) & SS_NOPREFIX, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Component, ::testing::ValuesIn(kComponents),
                         [](const ::testing::TestParamInfo<ComponentRow>& row) {
                             return std::string(row.param.name);
                         });

class TMFormTest : public ::testing::Test {
protected:
    TMForm form;

    std::vector<HWND> creationOrder() const {
        return {form.Label1(), form.Label2(), form.L3(), form.BatteryCaption(), form.L4(), form.B1(), form.Pr1(),
                form.LB(),     form.G6(),     form.E1(), form.Button1()};
    }

    void showActive() {
        form.show();
        SetForegroundWindow(form.hwnd());
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(form.hwnd()) != FALSE; }, 2s));
    }
};

TEST_F(TMFormTest, LaterComponentsLieOnTopOfEarlierOnes) {
    std::vector<HWND> expected = creationOrder();
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(ChildrenTopDown(form.hwnd()), expected);
    EXPECT_EQ(ChildrenTopDown(form.G6()), (std::vector<HWND>{form.C3(), form.C1()}));
    EXPECT_EQ(GetParent(form.C1()), form.G6());
}

// The rest of the first state is the shared suite's (below).
TEST_F(TMFormTest, StartsWithItsClassStylesAndTheWindowsFont) {
    EXPECT_EQ(ClassOf(form.hwnd()), L"TMForm");
    for (HWND button : {form.B1(), form.Button1()}) {
        EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);  // no default button
    }
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETITEMHEIGHT, 0, 0), 14);
    const auto listStyle = GetWindowLongPtrW(form.LB(), GWL_STYLE);
    EXPECT_EQ(listStyle & (LBS_SORT | LBS_MULTIPLESEL | LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE), 0);
    EXPECT_NE(listStyle & LBS_EXTENDEDSEL, 0);  // Ctrl+A selects every line
    EXPECT_NE(listStyle & LBS_NOINTEGRALHEIGHT, 0);
    EXPECT_EQ(GetWindowLongPtrW(form.G6(), GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    const LOGFONTW windowFont = FontOf(form.hwnd());
    EXPECT_STREQ(windowFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(windowFont.lfHeight, -11);
    EXPECT_EQ(GetClassLongPtrW(form.hwnd(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
}

TEST_F(TMFormTest, WindowIsFixedInSizeWithoutMaximiseButtonAndCentred) {
    const auto style = GetWindowLongPtrW(form.hwnd(), GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    showActive();

    RECT client;
    GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(client.right, 592);
    EXPECT_EQ(client.bottom, 299);
    // One pixel between the frame and the client area on every side.
    RECT window;
    GetWindowRect(form.hwnd(), &window);
    RECT frame{0, 0, 592, 299};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE, 0);
    EXPECT_EQ(window.right - window.left, frame.right - frame.left + 2);
    EXPECT_EQ(window.bottom - window.top, frame.bottom - frame.top + 2);
    POINT origin{0, 0};
    ClientToScreen(form.hwnd(), &origin);
    EXPECT_EQ(origin.x - window.left, -frame.left + 1);
    EXPECT_EQ(origin.y - window.top, -frame.top + 1);

    EXPECT_NEAR((window.left + window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((window.top + window.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    SetWindowPos(form.hwnd(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(form.hwnd(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(20ms);
    EXPECT_FALSE(IsZoomed(form.hwnd()));
    GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(client.right, 592);
    EXPECT_EQ(client.bottom, 299);

    SendMessageW(form.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    PumpFor(20ms);
    EXPECT_TRUE(IsIconic(form.hwnd()));
    SendMessageW(form.hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpFor(20ms);
    GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(client.right, 592);
    EXPECT_EQ(client.bottom, 299);
}

// An EnumWindows callback (the system's calling convention, which a lambda
// does not have on 32-bit Windows): counts this process's tooltip windows.
BOOL CALLBACK CountOwnTooltips(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == GetCurrentProcessId() && _wcsicmp(name, TOOLTIPS_CLASSW) == 0) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST_F(TMFormTest, NoComponentCarriesATooltip) {
    showActive();
    form.appendLog(std::string(300, 'x'));
    POINT inside{390, 10};
    ClientToScreen(form.hwnd(), &inside);
    SetCursorPos(inside.x, inside.y);
    PumpFor(100ms);
    int tooltips = 0;
    EnumWindows(&CountOwnTooltips, reinterpret_cast<LPARAM>(&tooltips));
    EXPECT_EQ(tooltips, 0);
}

TEST_F(TMFormTest, TextsAreShownLiterally) {
    form.setLabel1("&Квирон <b>КТ</b> &amp;");
    EXPECT_EQ(TextOf(form.Label1()), L"&Квирон <b>КТ</b> &amp;");
    const LONG narrow = PlaceOf(form.Label1()).right;
    form.setLabel1("Текущая версия прошивки F1.19");
    EXPECT_GT(PlaceOf(form.Label1()).right, narrow);  // sized to its new text
    EXPECT_EQ(PlaceOf(form.Label1()).right, TextExtent(form.Label1(), L"Текущая версия прошивки F1.19").cx);
    form.setCaption("Квирон [*] & КТ");
    EXPECT_EQ(TextOf(form.hwnd()), L"Квирон [*] & КТ");
    form.setL3("3950 мВ");
    EXPECT_EQ(TextOf(form.L3()), L"3950 мВ");
    EXPECT_EQ(PlaceOf(form.L3()).left, 280);
}

// A zero byte in the instrument's version keeps its place among the five
// characters, drawn as a zero in a text is drawn (the font's box for a
// character it lacks), as the Linux window shows it; the control's own text
// would end there.
TEST_F(TMFormTest, AZeroByteInTheVersionKeepsItsPlace) {
    const std::string version{'F', '1', '\0', '1', '9'};
    form.setLabel1("Текущая версия прошивки " + version);
    const std::wstring shown = TextOf(form.Label1());
    EXPECT_EQ(shown, L"Текущая версия прошивки F1\u240019");
    const std::wstring withZero = L"Текущая версия прошивки F1" + std::wstring(1, L'\0') + L"19";
    EXPECT_EQ(PlaceOf(form.Label1()).right, TextExtent(form.Label1(), withZero).cx);
    EXPECT_GT(PlaceOf(form.Label1()).right, TextExtent(form.Label1(), L"Текущая версия прошивки F119").cx);
}

TEST_F(TMFormTest, TheLogKeepsEveryLineAsGivenAndLeavesTheViewAlone) {
    showActive();
    const std::string odd = "  Ошибка протокола 68 &amp; <b>x</b>\t";
    for (int i = 0; i < 200; ++i) form.appendLog("команда " + std::to_string(i));
    form.appendLog(odd);
    form.appendLog("");
    const std::vector<std::wstring> lines = LogLines(form.LB());
    ASSERT_EQ(lines.size(), 202u);
    EXPECT_EQ(lines.front(), L"команда 0");
    EXPECT_EQ(lines[199], L"команда 199");
    EXPECT_EQ(lines[200], Utf16FromUtf8(odd));
    EXPECT_EQ(lines[201], L"");
    PumpFor(20ms);
    // Longer than the box: a scroll bar, and the view still at the top.
    SCROLLINFO bar{sizeof bar, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(form.LB(), SB_VERT, &bar);
    EXPECT_GT(bar.nMax, static_cast<int>(bar.nPage));
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETTOPINDEX, 0, 0), 0);
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETSELCOUNT, 0, 0), 0);

    SendMessageW(form.LB(), LB_SETTOPINDEX, 100, 0);  // the user looks at older lines
    for (int i = 0; i < 40; ++i) form.appendLog("Квирон КТ-17 отключен");
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETTOPINDEX, 0, 0), 100);
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETSELCOUNT, 0, 0), 0);
    // A line as wide as the box is kept whole, not cut.
    form.appendLog(std::string(300, 'x'));
    EXPECT_EQ(LogLines(form.LB()).back(), std::wstring(300, L'x'));
}

TEST_F(TMFormTest, ClicksRunTheirHooksGuarded) {
    showActive();
    int clicks = 0;
    form.hooks().B1Click = [&] {
        ++clicks;
        throw std::runtime_error("no active device");
    };
    SendMessageW(form.B1(), BM_CLICK, 0, 0);  // disabled: nothing
    EXPECT_EQ(clicks, 0);
    form.setB1Enabled(true);
    SendMessageW(form.B1(), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);

    form.appendLog("Сбой чтения");
    form.setLabel1("Прошивка");
    SendMessageW(form.Button1(), BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(TextOf(form.Label1()), L"Прошивка");  // the clear button empties the log, nothing else
}

TEST_F(TMFormTest, TimerHooksRunFromTheirTimers) {
    int polls = 0;
    form.hooks().Timer1Timer = [&] {
        ++polls;
        throw std::logic_error("handler step ended");
    };
    int blocks = 0;
    form.hooks().Timer2Timer = [&] { ++blocks; };
    form.Timer2().setEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return polls >= 2 && blocks >= 5; }, 3s));
    EXPECT_TRUE(form.Timer1().enabled());
}

TEST_F(TMFormTest, ClosingRunsFormCloseEndsTheLoopAndLeavesTheViewInert) {
    showActive();
    int closes = 0;
    form.hooks().FormClose = [&] {
        ++closes;
        throw 42;
    };
    int ticks = 0;
    form.hooks().Timer2Timer = [&] { ++ticks; };
    const int quitsBefore = QuitsSeen();
    SendMessageW(form.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form.isOpen());
    EXPECT_EQ(form.hwnd(), nullptr);
    PumpFor(20ms);
    EXPECT_EQ(QuitsSeen(), quitsBefore + 1);

    // What a handler still on its way does after the close reaches nothing.
    form.setLabel1("x");
    form.appendLog("x");
    form.setB1Enabled(true);
    form.Timer2().setEnabled(true);
    PumpFor(30ms);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace kt17::test

namespace kt17::test::contract {
namespace {

// The Win32 window read back through the system's window API.
class Win32WindowReader final : public WindowReader {
public:
    FormWindow& form() override { return form_; }
    bool has(const std::string& name) override { return control(name) != nullptr; }
    Place placeOf(const std::string& name) override {
        const RECT place = PlaceOf(control(name));
        return {place.left, place.top, place.right, place.bottom};
    }
    std::string textOf(const std::string& name) override { return Utf8Of(TextOf(control(name))); }
    std::string parentOf(const std::string& name) override {
        HWND parent = GetParent(control(name));
        if (parent == form_.hwnd()) return {};
        return parent == form_.G6() ? "G6" : "?";
    }
    bool shown(const std::string& name) override {
        return (GetWindowLongPtrW(control(name), GWL_STYLE) & WS_VISIBLE) != 0;
    }
    bool enabled(const std::string& name) override { return IsWindowEnabled(control(name)) != FALSE; }
    bool checked(const std::string& name) override {
        return SendMessageW(control(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    std::string caption() override { return Utf8Of(TextOf(form_.hwnd())); }
    int pr1Minimum() override { return range().iLow; }
    int pr1Maximum() override { return range().iHigh; }
    int pr1Position() override { return static_cast<int>(SendMessageW(form_.Pr1(), PBM_GETPOS, 0, 0)); }
    int logLines() override { return static_cast<int>(SendMessageW(form_.LB(), LB_GETCOUNT, 0, 0)); }
    bool e1ReadOnly() override { return (GetWindowLongPtrW(form_.E1(), GWL_STYLE) & ES_READONLY) != 0; }
    long long e1MaxLength() override { return SendMessageW(form_.E1(), EM_GETLIMITTEXT, 0, 0); }
    int timerInterval(int which) override {
        return (which == 1 ? form_.Timer1() : which == 2 ? form_.Timer2() : form_.Timer3()).interval();
    }

private:
    HWND control(const std::string& name) const {
        for (const auto& row : kComponents) {
            if (name == row.name || (name == "Батарейка" && std::string(row.name) == "Batareika")) {
                return (form_.*row.component)();
            }
        }
        return nullptr;
    }
    PBRANGE range() {
        PBRANGE range{};
        SendMessageW(form_.Pr1(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        return range;
    }

    TMForm form_;
};

const WindowPlatform kWin32Window{"Win32", [] { return std::make_unique<Win32WindowReader>(); }};

INSTANTIATE_TEST_SUITE_P(Shared, WindowTableTest, ::testing::Values(kWin32Window), WindowPlatformName);

}  // namespace
}  // namespace kt17::test::contract

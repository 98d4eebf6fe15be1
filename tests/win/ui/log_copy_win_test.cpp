// Copying the log: Ctrl+A, Ctrl+C and the context menu's «Копировать всё»,
// read back from the clipboard as another program would. The clipboard is
// the display's: these run alone (RUN_SERIAL) with the focus tests.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/win/ui/pump_win.h"
#include "tests/win/ui/win_probe.h"
#include "ui/win/log_list.h"
#include "ui/win/tmform.h"

namespace kt17::test {
namespace {

using namespace std::chrono_literals;

// Not in every SDK's headers: a popup menu window's menu.
constexpr UINT kMenuGetMenu = 0x01E1;  // MN_GETHMENU

// A few lines, odd ones among them, and the text they copy as.
const char* const kLines[] = {"Квирон КТ-17 подключен", "  Ошибка протокола 68 <b>x</b>\t", "", "Сбой записи 1 "};
const std::wstring kCopiedText = L"Квирон КТ-17 подключен\r\n  Ошибка протокола 68 <b>x</b>\t\r\n\r\nСбой записи 1 ";

// Another process may hold the clipboard for a moment after each change
// (under wine the display's clipboard bridge reads every new text), so
// opening it is tried for a while, as a reading program would.
bool OpenClipboardPatiently() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (OpenClipboard(nullptr) == FALSE) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(10);
    }
    return true;
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboardPatiently()) return L"<clipboard not open>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::wstring& text) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    std::wmemcpy(static_cast<wchar_t*>(GlobalLock(memory)), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    ASSERT_TRUE(OpenClipboardPatiently());
    EmptyClipboard();
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
}

// Watches from a thread of its own for a popup menu of this process, reads
// its items and picks the first with the keyboard, as a user would.
class MenuPicker {
public:
    MenuPicker()
        : thread_([this] {
              const auto deadline = std::chrono::steady_clock::now() + 10s;
              while (!stop_ && std::chrono::steady_clock::now() < deadline) {
                  if (HWND menu = shownMenu()) {
                      readItems(menu);
                      PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                      PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
                      picked_ = true;
                      return;
                  }
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    ~MenuPicker() {
        stop_ = true;
        thread_.join();
    }
    MenuPicker(const MenuPicker&) = delete;
    MenuPicker& operator=(const MenuPicker&) = delete;

    bool picked() const { return picked_; }
    // The menu's items as it showed them (text, and whether enabled); none
    // before it was picked from.
    std::vector<std::pair<std::wstring, bool>> items() const {
        return picked_ ? items_ : std::vector<std::pair<std::wstring, bool>>{};
    }

private:
    static HWND shownMenu() {
        HWND menu = nullptr;
        while ((menu = FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr) {
            DWORD process = 0;
            GetWindowThreadProcessId(menu, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(menu)) return menu;
        }
        return nullptr;
    }

    void readItems(HWND window) {
        auto* menu = reinterpret_cast<HMENU>(SendMessageW(window, kMenuGetMenu, 0, 0));
        for (int i = 0; menu != nullptr && i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            items_.emplace_back(text, (state & (MF_GRAYED | MF_DISABLED)) == 0);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> picked_{false};
    std::vector<std::pair<std::wstring, bool>> items_;
    std::thread thread_;
};

class LogCopyTest : public ::testing::Test {
protected:
    TMForm form;

    void SetUp() override {
        form.show();
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(form.hwnd()) != FALSE; }, 2s));
        for (const char* line : kLines) form.appendLog(line);
        SetClipboardText(L"before");
    }

    // Ctrl and a letter as the list receives them from the keyboard, pressed
    // again (at most five times) until what it does is seen: under Xvfb with
    // no window manager the display may take the activation away for a
    // moment, and the key state with it. Both keys do the same when pressed
    // twice.
    template <typename Done>
    void pressWithCtrlUntil(WPARAM key, Done done) {
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) pressWithCtrl(key);
    }

    void pressWithCtrl(WPARAM key) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        PostMessageW(form.LB(), WM_KEYDOWN, key, 0);
        PumpFor(20ms);
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }

    void openContextMenu() {
        RECT place{};
        GetWindowRect(form.LB(), &place);
        PostMessageW(form.LB(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form.LB()),
                     MAKELPARAM(place.left + 20, place.top + 10));
    }
};

TEST_F(LogCopyTest, CtrlASelectsEveryLineAndCtrlCCopiesThemInTheirOrder) {
    SendMessageW(form.LB(), LB_SETSEL, TRUE, 3);
    SendMessageW(form.LB(), LB_SETSEL, TRUE, 1);
    const std::wstring selectedText = L"  Ошибка протокола 68 <b>x</b>\t\r\nСбой записи 1 ";
    // The selected lines, in the log's order.
    pressWithCtrlUntil('C', [&] { return ClipboardText() == selectedText; });
    EXPECT_EQ(Utf8Of(ClipboardText()), Utf8Of(selectedText));

    pressWithCtrlUntil('A', [&] { return SendMessageW(form.LB(), LB_GETSELCOUNT, 0, 0) == 4; });
    EXPECT_EQ(SendMessageW(form.LB(), LB_GETSELCOUNT, 0, 0), 4);
    pressWithCtrlUntil('C', [&] { return ClipboardText() == kCopiedText; });
    EXPECT_EQ(Utf8Of(ClipboardText()), Utf8Of(kCopiedText));
    EXPECT_EQ(LogLines(form.LB()).size(), 4u);  // copying leaves the log as it was
}

TEST_F(LogCopyTest, ContextMenuCopiesEveryLineWhateverIsSelected) {
    SendMessageW(form.LB(), LB_SETSEL, TRUE, 2);
    {
        MenuPicker picker;
        openContextMenu();
        EXPECT_TRUE(PumpUntil([&] { return ClipboardText() == kCopiedText; }, 10s))
            << "the clipboard holds \"" << Utf8Of(ClipboardText()) << "\"";
        EXPECT_TRUE(picker.picked()) << "no menu was shown";
        EXPECT_EQ(picker.items(), (std::vector<std::pair<std::wstring, bool>>{{L"Копировать всё", true}}));
    }

    // Nothing to copy from an empty log: the item is there, greyed.
    SendMessageW(form.Button1(), BM_CLICK, 0, 0);
    MenuPicker picker;
    openContextMenu();
    EXPECT_TRUE(PumpUntil([&] { return picker.picked(); }, 10s)) << "no menu was shown";
    PumpFor(100ms);
    EXPECT_EQ(picker.items(), (std::vector<std::pair<std::wstring, bool>>{{L"Копировать всё", false}}));
    EXPECT_EQ(Utf8Of(ClipboardText()), Utf8Of(kCopiedText));
}

}  // namespace
}  // namespace kt17::test

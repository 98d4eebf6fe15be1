#include "tests/win/ui/box_watcher_win.h"

namespace kt17::test {
namespace {

constexpr int kMessageTextId = 0xFFFF;  // the box's text control

std::vector<HWND> ProcessBoxes() {
    // By class, so the system hands over only boxes, not every window there is.
    std::vector<HWND> boxes;
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box != nullptr;
         box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(box, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(box)) boxes.push_back(box);
    }
    return boxes;
}

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

SeenBox Read(HWND box) {
    SeenBox seen;
    seen.caption = TextOf(box);
    if (HWND text = GetDlgItem(box, kMessageTextId)) seen.text = TextOf(text);
    seen.owned = GetWindow(box, GW_OWNER) != nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, 16);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        if (_wcsicmp(className, L"Button") == 0 && (style & WS_VISIBLE) != 0) {
            seen.buttons.push_back(TextOf(child));
        }
        // The icon is a static control of the icon kind; a box without one
        // has none, or keeps it hidden.
        if (_wcsicmp(className, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && (style & WS_VISIBLE) != 0) {
            const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            seen.hasIcon = seen.hasIcon || icon != nullptr;
            // IDI_ERROR: the system shares its icons, so the handle tells which.
            seen.errorIcon = seen.errorIcon || (icon != nullptr && icon == LoadIconW(nullptr, MAKEINTRESOURCEW(32513)));
        }
    }
    return seen;
}

}  // namespace

BoxWatcher::BoxWatcher(std::chrono::milliseconds holdOpen) : holdOpen_(holdOpen), thread_([this] { watch(); }) {}

BoxWatcher::~BoxWatcher() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    thread_.join();
}

std::vector<SeenBox> BoxWatcher::seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::size_t BoxWatcher::count() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

std::size_t BoxWatcher::openBoxes() { return ProcessBoxes().size(); }

void BoxWatcher::watch() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        {
            // A box that has gone frees its handle for a later one.
            std::lock_guard lock(mutex_);
            std::erase_if(handled_, [](HWND box) { return !IsWindow(box); });
        }
        for (HWND box : ProcessBoxes()) {
            bool known = false;
            {
                std::lock_guard lock(mutex_);
                for (HWND handled : handled_) known = known || handled == box;
            }
            if (known) continue;
            // Let it settle: the box fills in its controls right after it appears.
            Sleep(20);
            SeenBox seen = Read(box);
            {
                std::lock_guard lock(mutex_);
                handled_.push_back(box);
                seen_.push_back(std::move(seen));
            }
            Sleep(static_cast<DWORD>(holdOpen_.count()));
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        Sleep(20);
    }
}

}  // namespace kt17::test

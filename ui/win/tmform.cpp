/*
 * Builds a fixed-size window and its controls from the layout table and turns its messages into
 * calls of the hooks. The constructor makes the window font, the window, the components in table
 * order, the tab chain and then the timers. Messages reach Procedure, which finds the object
 * through the window's user data and passes them on to handle under an exception guard. The
 * setters check open_, which goes false at WM_DESTROY, so calls that come after the close leave
 * the destroyed controls alone.
 */
#include "ui/win/tmform.h"

#include <commctrl.h>

#include <stdexcept>
#include <vector>

#include "device/guarded_call.h"
#include "device/win/utf16.h"
#include "ui/form_layout.h"
#include "ui/win/log_list.h"
#include "ui/win/plain_label.h"
#include "ui/win/progress_bar.h"
#include "ui/win/tab_chain.h"
#include "device/win/window_class.h"

namespace kt17 {
namespace {

constexpr const wchar_t* kClassName = L"TMForm";
// Without WS_THICKFRAME and WS_MAXIMIZEBOX the frame offers no sizing. Without WS_VISIBLE the
// window stays hidden until show(), by when the tab chain that the focus handling needs exists.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

namespace layout = form_layout;

// The bar moves every block; about sixty pictures a second show that smoothly.
constexpr std::chrono::milliseconds kProgressRepaintEvery{16};

// The icon's resource id in the program file (app/win/kt17-updater.rc).
constexpr int kProgramIconId = 1;

// Control ids follow the creation order, from 1.
int ControlId(std::size_t index) {
    return static_cast<int>(index) + 1;
}

WNDCLASSEXW ClassOf(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    windowClass.hInstance = module;
    // The program's own icon (resource 1 of the program file), at the sizes
    // of Alt+Tab and of the title bar; a program built without it (a test)
    // shows the system's.
    windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kProgramIconId));
    if (windowClass.hIcon == nullptr) {
        windowClass.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    }
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour index plus one may stand in for the brush handle, so there is no brush to
    // make or free.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kClassName;
    return windowClass;
}

void InitCommonControlClasses() {
    // Registers the progress bar's window class, so this has to run before createComponents makes
    // one.
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
}

// The right and bottom of place hold a width and a height, as Place fills them, not edges.
HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
           RECT place, int id, HFONT font) {
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_CLIPSIBLINGS | style,
                                   place.left, place.top, place.right, place.bottom, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) throw std::runtime_error("cannot create a window component");
    if (font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Later components lie on top of earlier ones.
HWND OnTop(HWND control) {
    // Child throws by itself, but CreatePlainLabel reports failure by returning null, which is
    // caught here before the handle is stored.
    if (control == nullptr) throw std::runtime_error("cannot create a window component");
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

// {left, top, width, height}, as the table gives them.
constexpr RECT Place(const layout::Rect& rect) {
    return RECT{rect.left, rect.top, rect.width, rect.height};
}

struct ControlClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

// Serves the kinds that createComponent passes on to Child. A kind without a case here ends in the
// exception below, so the constructor fails rather than leaving a control out.
ControlClass ClassFor(layout::Kind kind) {
    switch (kind) {
    case layout::Kind::PushButton: return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    case layout::Kind::ProgressBar: return {PROGRESS_CLASSW, 0, 0};
    case layout::Kind::GroupBox: return {L"BUTTON", BS_GROUPBOX, 0};
    case layout::Kind::CheckBox: return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case layout::Kind::Edit: return {L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case layout::Kind::Label:
    case layout::Kind::LogList: break;  // made by their own helpers
    }
    throw std::logic_error("no plain control class for this component");
}

}  // namespace

TMForm::TMForm() {
    // Comes first because fontFor hands windowFont_ to whatever has no font of its own.
    // kWindowFont itself must therefore count as own(), or fontFor would return the member before
    // it is set.
    windowFont_ = fontFor(layout::kWindowFont);
    InitCommonControlClasses();
    createWindow();
    try {
        createComponents();
        // The layout gives the tab order as indexes into components_, so the chain can be built
        // only once all the components exist.
        std::vector<HWND> chain;
        for (const std::size_t index : layout::TabChain()) chain.push_back(components_[index]);
        tabChain_ = std::make_unique<TabChain>(std::move(chain));
        createTimers();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the window is destroyed
        // here. The flag is set first because DestroyWindow sends WM_DESTROY, which would
        // otherwise post a quit message and end the thread's message loop.
        tearingDown_ = true;
        DestroyWindow(hwnd_);
        throw;
    }
}

TMForm::~TMForm() {
    tearingDown_ = true;
    // The progress bar's repaint timer and the form's timers call into the controls, so they go
    // while the window still exists.
    progress_.reset();
    timer1_.reset();
    timer3_.reset();
    timer2_.reset();
    // After a close by the user hwnd_ is already null, cleared at WM_NCDESTROY. The fonts are
    // members and go after this body, when no control is left to draw with them.
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void TMForm::createWindow() {
    if (!RegisterWindowClass(ClassOf(&TMForm::Procedure))) throw std::runtime_error("cannot register the window class");
    // WM_NCCALCSIZE takes kBorderWidth off each side of the client area, so twice that is added
    // here to make up for it.
    RECT outer{0, 0, kClientWidth + 2 * kBorderWidth, kClientHeight + 2 * kBorderWidth};
    AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    hwnd_ = CreateWindowExW(kExStyle, kClassName, Utf16FromUtf8(std::string(layout::kCaption)).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
    if (hwnd_ == nullptr) throw std::runtime_error("cannot create the window");
    fixOuterSize();
}

void TMForm::fixOuterSize() {
    // The frame a theme draws need not be the one AdjustWindowRectEx assumes:
    // the client area is what must come out right.
    RECT window;
    RECT client;
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    // GetClientRect's left and top are 0, so right and bottom are the client's size. If the client
    // area came out 4 too narrow, the outer width grows by 4. outerSize_ is set before the resize,
    // as WM_GETMINMAXINFO reads it and may arrive during the SetWindowPos call.
    outerSize_ = SIZE{(window.right - window.left) + (kClientWidth - client.right),
                      (window.bottom - window.top) + (kClientHeight - client.bottom)};
    SetWindowPos(hwnd_, nullptr, 0, 0, outerSize_.cx, outerSize_.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns one shared font for equal descriptions, making it on first use. Each WindowsFont sits
// behind its own pointer, so handles given out earlier stay good when fonts_ grows.
HFONT TMForm::fontFor(const form_layout::Font& font) {
    if (!font.own()) return windowFont_;
    for (const auto& [wanted, made] : fonts_) {
        if (wanted == font) return made->handle();
    }
    const std::wstring family = Utf16FromUtf8(std::string(font.family));
    fonts_.emplace_back(font, std::make_unique<WindowsFont>(family.c_str(), font.height, font.bold));
    return fonts_.back().second->handle();
}

HWND TMForm::createComponent(std::size_t index) {
    const layout::Place& place = layout::kPlaces[index];
    // A parent must stand before its children in the table: components_ is filled in that order,
    // and a later parent would have no handle yet.
    HWND parent = place.parent.empty() ? hwnd_ : components_[layout::IndexOf(place.parent)];
    const std::wstring text = Utf16FromUtf8(std::string(place.text));
    const int id = ControlId(index);
    switch (place.kind) {
    case layout::Kind::Label:
        return CreatePlainLabel(parent, id, {place.rect.left, place.rect.top}, text, fontFor(place.font));
    case layout::Kind::LogList: {
        // The log list takes edges, unlike Child: left 10 and width 200 become right 210.
        const RECT edges{place.rect.left, place.rect.top, place.rect.left + place.rect.width,
                         place.rect.top + place.rect.height};
        return CreateLogList(parent, id, edges, fontFor(place.font));
    }
    default: {
        const ControlClass control = ClassFor(place.kind);
        // Windows creates a control hidden and enabled unless told otherwise, hence a flag for
        // visible but one for not enabled.
        const DWORD state = (place.visible ? WS_VISIBLE : 0) | (place.enabled ? 0 : WS_DISABLED);
        // A progress bar shows no text and takes no font.
        HFONT font = place.kind == layout::Kind::ProgressBar ? nullptr : fontFor(place.font);
        return Child(parent, control.className, text.c_str(), state | control.style, control.exStyle,
                     Place(place.rect), id, font);
    }
    }
}

void TMForm::createComponents() {
    // Inside the group box the check boxes stand at places in its client area.
    for (std::size_t i = 0; i < layout::kPlaces.size(); ++i) components_[i] = OnTop(createComponent(i));
    // The handles are looked up by name, so reordering the table does not mix them up. This must
    // follow the loop that fills components_.
    label1_ = components_[layout::IndexOf("Label1")];
    label2_ = components_[layout::IndexOf("Label2")];
    l3_ = components_[layout::IndexOf("L3")];
    batteryCaption_ = components_[layout::IndexOf("Батарейка")];
    l4_ = components_[layout::IndexOf("L4")];
    b1_ = components_[layout::IndexOf("B1")];
    pr1_ = components_[layout::IndexOf("Pr1")];
    lb_ = components_[layout::IndexOf("LB")];
    g6_ = components_[layout::IndexOf("G6")];
    c1_ = components_[layout::IndexOf("C1")];
    c3_ = components_[layout::IndexOf("C3")];
    e1_ = components_[layout::IndexOf("E1")];
    button1_ = components_[layout::IndexOf("Button1")];

    // The starting range and position go straight to the control; from then on changes go through
    // progress_, which limits how often the bar is drawn.
    SendMessageW(pr1_, PBM_SETRANGE32, 0, layout::kPr1Maximum);
    SendMessageW(pr1_, PBM_SETPOS, 0, 0);
    progress_ = std::make_unique<ProgressBar>(pr1_, kProgressRepaintEvery);
    SendMessageW(e1_, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the system allows
}

void TMForm::createTimers() {
    // The handlers read hooks_ at each tick rather than copying a hook now, so a hook set after
    // construction is still the one that runs. They capture this, so the form must stay at its
    // address.
    timer2_ = std::make_unique<FormTimer>(layout::kTimer2.intervalMs, layout::kTimer2.enabled);
    timer2_->setHandler([this] { runTimerHook(hooks_.Timer2Timer); });
    timer3_ = std::make_unique<FormTimer>(layout::kTimer3.intervalMs, layout::kTimer3.enabled);
    timer3_->setHandler([this] { runTimerHook(hooks_.Timer3Timer); });
    timer1_ = std::make_unique<FormTimer>(layout::kTimer1.intervalMs, layout::kTimer1.enabled);
    timer1_->setHandler([this] { runTimerHook(hooks_.Timer1Timer); });
}

void TMForm::runTimerHook(const std::function<void()>& hook) const {
    // Ticks still come while a box opened before the close is being torn down.
    if (open_) RunGuarded(hook);
}

void TMForm::Button1Click() {
    if (open_) ClearLogLines(lb_);
}

void TMForm::show() {
    if (!open_) return;
    // Only the first call centres the window; later ones leave it where the user has moved it.
    if (!centred_) {
        centred_ = true;
        centreOnScreen();
    }
    ShowWindow(hwnd_, SW_SHOW);
    // Paints at once instead of waiting for the message loop to get to WM_PAINT.
    UpdateWindow(hwnd_);
}

void TMForm::centreOnScreen() {
    RECT window;
    GetWindowRect(hwnd_, &window);
    // These are the sizes of the primary screen, taskbar included: on one 1920 wide, a window 420
    // wide goes to x = 750.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - (window.right - window.left)) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - (window.bottom - window.top)) / 2;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMForm::setCaption(const std::string& text) {
    if (open_) SetWindowTextW(hwnd_, Utf16FromUtf8(text).c_str());
}

void TMForm::setLabel1(const std::string& text) {
    if (open_) SetPlainLabelText(label1_, Utf16FromUtf8(text));
}

void TMForm::setL3(const std::string& text) {
    if (open_) SetPlainLabelText(l3_, Utf16FromUtf8(text));
}

void TMForm::setE1(const std::string& text) {
    if (open_) SetWindowTextW(e1_, Utf16FromUtf8(text).c_str());
}

void TMForm::setB1Enabled(bool enabled) {
    // Set twice a second, mostly as it is: then nothing is done (the system
    // would still tell the button to end any mode it is in).
    if (!open_ || (IsWindowEnabled(b1_) != FALSE) == enabled) return;
    // A disabled control keeps no focus: it goes on to the next one.
    if (!enabled && GetFocus() == b1_) tabChain_->move(b1_, false);
    EnableWindow(b1_, enabled ? TRUE : FALSE);
}

void TMForm::setC1Checked(bool checked) {
    if (open_) SendMessageW(c1_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TMForm::setPr1Maximum(int maximum) {
    if (open_) progress_->setRange(maximum);
}

void TMForm::setPr1Position(int position) {
    if (open_) progress_->setPosition(position);
}

void TMForm::clearLog() {
    if (open_) ClearLogLines(lb_);
}

void TMForm::appendLog(const std::string& line) {
    if (open_) AppendLogLine(lb_, Utf16FromUtf8(line));
}

void TMForm::focusFirstControl() {
    // Goes back to the control that had the focus when the window was last deactivated, unless it
    // has since been hidden or disabled. When no control can take the focus it stays where it is,
    // and the form's own WM_KEYDOWN case handles Tab.
    HWND target = lastFocus_ != nullptr && TakesTabFocus(lastFocus_) ? lastFocus_ : tabChain_->first();
    if (target != nullptr) SetFocus(target);
}

void TMForm::onCommand(HWND control, int notification) {
    // BN_CLICKED is 0, which a menu command carries too, but that comes with a null control and so
    // matches neither button below.
    if (notification != BN_CLICKED) return;
    if (control == b1_) {
        // A click sent by another program reaches a disabled button too; it
        // must not start an update the window does not offer.
        if (IsWindowEnabled(b1_)) RunGuarded(hooks_.B1Click);
    } else if (control == button1_) {
        RunGuarded([this] { Button1Click(); });
    }
}

void TMForm::onClose() {
    // Closing asks nothing and cannot be refused.
    RunGuarded(hooks_.FormClose);
    // WM_DESTROY and WM_NCDESTROY are handled inside this call, so hwnd_ is null once it returns.
    DestroyWindow(hwnd_);
}

void TMForm::paintBorderBand() const {
    RECT window;
    RECT client;
    GetWindowRect(hwnd_, &window);
    GetClientRect(hwnd_, &client);
    // MapWindowPoints treats the rectangle as two points and turns them into screen coordinates;
    // subtracting the window's corner then gives those of the window DC. With the window at 100,
    // the client area at 108 and a border of 1, the left edge becomes 8 and then 7.
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    InflateRect(&client, kBorderWidth, kBorderWidth);
    if (HDC dc = GetWindowDC(hwnd_)) {
        // FrameRect draws a frame one pixel thick just inside the rectangle, which matters if
        // kBorderWidth changes.
        FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        ReleaseDC(hwnd_, dc);
    }
}

LRESULT TMForm::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCALCSIZE: {
        // The default handling first works out the client area in place, and that is then shrunk
        // on every side. The strip taken off counts as frame, so paintBorderBand has to draw it.
        // The rectangle is the first of three when wParam is true, else lParam points straight at
        // it.
        const LRESULT result = DefWindowProcW(hwnd_, message, wParam, lParam);
        RECT* client = wParam != FALSE ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                       : reinterpret_cast<RECT*>(lParam);
        InflateRect(client, -kBorderWidth, -kBorderWidth);
        return result;
    }
    case WM_NCPAINT:
    case WM_NCACTIVATE: {
        // Both messages make the default handling redraw the frame, so the band is painted after
        // it. For WM_NCACTIVATE the result decides whether the change of activation goes ahead, so
        // it is passed on.
        const LRESULT result = DefWindowProcW(hwnd_, message, wParam, lParam);
        paintBorderBand();
        return result;
    }
    case WM_GETMINMAXINFO:
        // Until fixOuterSize has measured the window, the system's own limits apply. After that
        // the smallest and largest sizes are equal, which fixes the size.
        if (outerSize_.cx > 0) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            const POINT size{outerSize_.cx, outerSize_.cy};
            limits->ptMinTrackSize = size;
            limits->ptMaxTrackSize = size;
            limits->ptMaxSize = size;
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself: dragging the right edge arrives as 0xF002,
        // which the mask turns into SC_SIZE, 0xF000.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
        case SC_SIZE:
            return 0;
        default:
            break;
        }
        break;
    case WM_GETFONT:
        // The window's own font, used by components without one of their own.
        return reinterpret_cast<LRESULT>(windowFont_);
    case WM_COMMAND:
        onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // IsChild is false for the form itself, so a focus on the form does not replace the
            // control remembered earlier.
            if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else if (HIWORD(wParam) == 0) {
            focusFirstControl();
        }
        return 0;
    case WM_SETFOCUS:
        focusFirstControl();
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_TAB) {
            // The form itself has the focus here. Null stands outside the chain, so Tab goes to
            // the first control that can take it and Shift+Tab to the last.
            tabChain_->onTab(nullptr);
            return 0;
        }
        break;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_DESTROY:
        // WM_DESTROY reaches the form before its children are destroyed, so the setters stop
        // before the handles go stale. The quit message ends RunMessageLoop with code 0.
        open_ = false;
        if (!tearingDown_) PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK TMForm::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TMForm*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set here because handle uses hwnd_ for messages that arrive before CreateWindowExW has
        // returned.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TMForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, such as the first WM_GETMINMAXINFO, come before WM_NCCREATE has stored the
    // object.
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // This is the window's last message. Clearing both links keeps the procedure from reaching
        // an object that may soon be gone, and the destructor from destroying the window twice.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->open_ = false;
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    // Nothing may unwind through the system's message dispatch.
    if (!RunGuardedAs("window message", [&] { result = self->handle(message, wParam, lParam); })) {
        // When handle throws, result was never set, so the default handling gives the answer.
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return result;
}

}  // namespace kt17

#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/form_layout.h"
#include "ui/form_window.h"
#include "ui/win/fonts.h"
#include "ui/win/form_timer.h"

namespace kt17 {

class ProgressBar;
class TabChain;

// The one window as native controls: a fixed 592 x 299 client area inside a
// 1-pixel band in the button-face colour, centred when first shown, no
// resizing, no maximise button, no hints. Its components are created from
// the window's table (ui/form_layout.h) in their order (later ones lie on
// top), at their fixed places with their texts and fonts (the Windows height
// rule used as it is); Tab follows the
// creation order, whatever the z-order. It owns the three timers and holds
// no protocol logic: what a click, tick or close does is in the hooks.
//
// Closing the window runs FormClose, destroys it and ends the thread's
// message loop (WM_QUIT); from then on the view setters do nothing and the
// timers' hooks are no longer run. Destroying the object does not end the
// loop. Create and use it on the UI thread.
class TMForm final : public FormWindow {
public:
    static constexpr int kClientWidth = form_layout::kClientWidth;
    static constexpr int kClientHeight = form_layout::kClientHeight;
    static constexpr int kBorderWidth = 1;

    TMForm();
    ~TMForm() override;
    TMForm(const TMForm&) = delete;
    TMForm& operator=(const TMForm&) = delete;

    FormHooks& hooks() override { return hooks_; }

    // The clear-log button's own handler: empties the log, nothing else.
    void Button1Click();

    // Shows the window, centred on the screen the first time.
    void show();
    // False once the window has been closed.
    bool isOpen() const { return open_; }

    void setCaption(const std::string& text) override;
    void setLabel1(const std::string& text) override;
    void setL3(const std::string& text) override;
    void setE1(const std::string& text) override;
    void setB1Enabled(bool enabled) override;
    void setC1Checked(bool checked) override;
    void setPr1Maximum(int maximum) override;
    void setPr1Position(int position) override;
    void clearLog() override;
    void appendLog(const std::string& line) override;
    FormTimer& Timer1() override { return *timer1_; }
    FormTimer& Timer2() override { return *timer2_; }
    FormTimer& Timer3() override { return *timer3_; }

    // The window and its components, for the composition and tests.
    HWND hwnd() const { return hwnd_; }
    HWND Label1() const { return label1_; }
    HWND Label2() const { return label2_; }
    HWND L3() const { return l3_; }
    HWND BatteryCaption() const { return batteryCaption_; }  // the label named Батарейка
    HWND L4() const { return l4_; }
    HWND B1() const { return b1_; }
    HWND Pr1() const { return pr1_; }
    HWND LB() const { return lb_; }
    HWND G6() const { return g6_; }
    HWND C1() const { return c1_; }
    HWND C3() const { return c3_; }
    HWND E1() const { return e1_; }
    HWND Button1() const { return button1_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createWindow();
    void fixOuterSize();
    void createComponents();
    HWND createComponent(std::size_t index);
    // One GDI font per distinct font of the table; none: the window's own.
    HFONT fontFor(const form_layout::Font& font);
    void createTimers();
    void centreOnScreen();
    void paintBorderBand() const;
    void onCommand(HWND control, int notification);
    void onClose();
    void focusFirstControl();
    void runTimerHook(const std::function<void()>& hook) const;

    FormHooks hooks_;
    bool open_ = true;
    bool tearingDown_ = false;
    bool centred_ = false;
    SIZE outerSize_{0, 0};
    HWND lastFocus_ = nullptr;

    // Fonts outlive the controls that use them.
    std::vector<std::pair<form_layout::Font, std::unique_ptr<WindowsFont>>> fonts_;
    HFONT windowFont_ = nullptr;

    HWND hwnd_ = nullptr;
    std::array<HWND, form_layout::kPlaces.size()> components_{};  // in the table's order
    HWND label1_ = nullptr;
    HWND label2_ = nullptr;
    HWND l3_ = nullptr;
    HWND batteryCaption_ = nullptr;
    HWND l4_ = nullptr;
    HWND b1_ = nullptr;
    HWND pr1_ = nullptr;
    HWND lb_ = nullptr;
    HWND g6_ = nullptr;
    HWND c1_ = nullptr;
    HWND c3_ = nullptr;
    HWND e1_ = nullptr;
    HWND button1_ = nullptr;
    std::unique_ptr<TabChain> tabChain_;
    std::unique_ptr<ProgressBar> progress_;
    std::unique_ptr<FormTimer> timer2_;
    std::unique_ptr<FormTimer> timer3_;
    std::unique_ptr<FormTimer> timer1_;
};

}  // namespace kt17

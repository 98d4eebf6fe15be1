#pragma once

#include <array>
#include <functional>

#include <QWidget>

#include "ui/form_layout.h"
#include "ui/form_window.h"
#include "ui/qt/form_timer.h"

class QCheckBox;
class QCloseEvent;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;

namespace kt17 {

class BoldTextStyle;
class LogList;
class PlainLabel;
class TooltipBlocker;

// The one window: fixed 592 x 299 client area, centred when first shown, no
// resizing, no maximise button, no hints. Builds its components from the
// window's table (ui/form_layout.h) in their creation order (later ones lie
// on top) with their fixed places, texts and fonts, and owns the three timers. It holds no protocol logic: what happens
// on a click or tick is in the hooks. Call InstallWindowFonts() before
// creating it so the fonts it asks for by name are there.
class TMForm : public QWidget, public FormWindow {
    Q_OBJECT

public:
    static constexpr int kClientWidth = form_layout::kClientWidth;
    static constexpr int kClientHeight = form_layout::kClientHeight;

    explicit TMForm(QWidget* parent = nullptr);
    ~TMForm() override;

    FormHooks& hooks() override { return hooks_; }

    // The clear-log button's own handler: empties the log, nothing else.
    void Button1Click();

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

    // Components, for the composition and tests; the window owns them.
    PlainLabel& Label1() const { return *label1_; }
    PlainLabel& L3() const { return *l3_; }
    PlainLabel& L4() const { return *l4_; }
    QPushButton& B1() const { return *b1_; }
    QProgressBar& Pr1() const { return *pr1_; }
    LogList& LB() const { return *lb_; }
    QGroupBox& G6() const { return *g6_; }
    QCheckBox& C1() const { return *c1_; }
    QCheckBox& C3() const { return *c3_; }
    QLineEdit& E1() const { return *e1_; }
    QPushButton& Button1() const { return *button1_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents();
    void createTimers();
    FormTimer* createTimer(const form_layout::Timer& row, std::function<void()>& hook);
    void chainTabOrder();
    void centreOnScreen();

    FormHooks hooks_;
    bool centred_ = false;

    std::array<QWidget*, form_layout::kPlaces.size()> components_{};  // in the table's order
    PlainLabel* label1_ = nullptr;
    PlainLabel* l3_ = nullptr;
    PlainLabel* l4_ = nullptr;
    QPushButton* b1_ = nullptr;
    QProgressBar* pr1_ = nullptr;
    LogList* lb_ = nullptr;
    QGroupBox* g6_ = nullptr;
    QCheckBox* c1_ = nullptr;
    QCheckBox* c3_ = nullptr;
    QLineEdit* e1_ = nullptr;
    QPushButton* button1_ = nullptr;
    FormTimer* timer2_ = nullptr;
    FormTimer* timer3_ = nullptr;
    FormTimer* timer1_ = nullptr;
    TooltipBlocker* tooltipBlocker_ = nullptr;
    BoldTextStyle* boldText_ = nullptr;
};

}  // namespace kt17

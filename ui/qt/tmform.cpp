/*
 * Builds the main window from the layout table and joins its clicks, ticks and closing to the
 * hooks. The constructor's order matters: the components come first, then the tab chain that links
 * them and the timers, and last the tooltip filter, which reaches only widgets that already exist.
 * User and timer actions run through RunGuarded, while the setters turn UTF-8 strings into QString
 * and hand them to the widgets. Showing, closing and a change of native window are handled in the
 * event overrides.
 */
#include "ui/qt/tmform.h"

#include <algorithm>
#include <limits>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "device/guarded_call.h"
#include "ui/form_layout.h"
#include "ui/qt/bold_text_style.h"
#include "ui/qt/fonts.h"
#include "ui/qt/log_list.h"
#include "ui/qt/plain_label.h"
#include "ui/qt/screen_colormap.h"
#include "ui/qt/tooltip_blocker.h"
#include "ui/qt/window_title.h"

namespace kt17 {
namespace {

namespace layout = form_layout;

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont FontOf(const layout::Font& font) {
    return WindowsFont(FromUtf8(font.family), font.height, font.bold);
}

QPushButton* MakeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QProgressBar* MakeProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, layout::kPr1Maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFocusPolicy(Qt::NoFocus);
    return bar;
}

QWidget* MakeComponent(const layout::Place& place, QWidget* parent) {
    const QString text = FromUtf8(place.text);
    switch (place.kind) {
    case layout::Kind::Label:
        return new PlainLabel(parent);  // its text once it has its font: it sizes itself to it
    case layout::Kind::PushButton:
        return MakeButton(text, parent);
    case layout::Kind::ProgressBar:
        return MakeProgressBar(parent);
    case layout::Kind::LogList:
        return new LogList(parent);
    case layout::Kind::GroupBox: {
        auto* box = new QGroupBox(text, parent);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    case layout::Kind::CheckBox: {
        auto* box = new QCheckBox(text, parent);
        box->setChecked(false);
        return box;
    }
    case layout::Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        // QLineEdit stops at 32767 characters by default; this keeps setE1 from having longer text
        // cut.
        edit->setMaxLength(std::numeric_limits<int>::max());
        return edit;
    }
    }
    // A new layout kind needs its own case above, because createComponents uses the result without
    // checking for null.
    return nullptr;
}

}  // namespace

// CustomizeWindowHint switches off the default title bar hints, so only the ones listed apply; the
// maximise hint is left out.
TMForm::TMForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("MForm"));
    setWindowTitle(FromUtf8(layout::kCaption));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(FontOf(layout::kWindowFont));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    createComponents();
    chainTabOrder();
    createTimers();

    tooltipBlocker_ = new TooltipBlocker(this);
    tooltipBlocker_->cover(*this);
}

TMForm::~TMForm() = default;

void TMForm::createComponents() {
    // Everything without a bold font keeps the application's style.
    boldText_ = new BoldTextStyle;
    // setStyle() does not take ownership of a style, so the form owns this one as its parent.
    boldText_->setParent(this);

    for (std::size_t i = 0; i < layout::kPlaces.size(); ++i) {
        const layout::Place& place = layout::kPlaces[i];
        // A parent must stand before its children in the table: components_ fills in table order,
        // and a later row's entry would still be null here.
        QWidget* parent = place.parent.empty() ? this : components_[layout::IndexOf(place.parent)];
        QWidget* widget = MakeComponent(place, parent);
        widget->setObjectName(FromUtf8(place.name));
        widget->setGeometry(place.rect.left, place.rect.top, place.rect.width, place.rect.height);
        if (place.font.own()) widget->setFont(FontOf(place.font));
        // Set after the font, since the label measures its text with it. The label then replaces
        // the table's width and height with its own and keeps only the position; the bold style
        // set below makes it measure again.
        if (auto* label = qobject_cast<PlainLabel*>(widget)) label->setPlainText(FromUtf8(place.text));
        if (!place.enabled) widget->setEnabled(false);
        // Bold texts are drawn through it, so they look bold in every face.
        if (place.font.bold) widget->setStyle(boldText_);
        if (!place.visible) widget->hide();
        components_[i] = widget;
    }
    // These casts are unchecked, so each name must keep the matching kind in the table: Label1 has
    // to be a Label row, for example, or the pointer has the wrong type.
    label1_ = static_cast<PlainLabel*>(components_[layout::IndexOf("Label1")]);
    l3_ = static_cast<PlainLabel*>(components_[layout::IndexOf("L3")]);
    l4_ = static_cast<PlainLabel*>(components_[layout::IndexOf("L4")]);
    b1_ = static_cast<QPushButton*>(components_[layout::IndexOf("B1")]);
    pr1_ = static_cast<QProgressBar*>(components_[layout::IndexOf("Pr1")]);
    lb_ = static_cast<LogList*>(components_[layout::IndexOf("LB")]);
    g6_ = static_cast<QGroupBox*>(components_[layout::IndexOf("G6")]);
    c1_ = static_cast<QCheckBox*>(components_[layout::IndexOf("C1")]);
    c3_ = static_cast<QCheckBox*>(components_[layout::IndexOf("C3")]);
    e1_ = static_cast<QLineEdit*>(components_[layout::IndexOf("E1")]);
    button1_ = static_cast<QPushButton*>(components_[layout::IndexOf("Button1")]);

    // The hook is looked up at each click, so it may be assigned after the window is built.
    connect(b1_, &QPushButton::clicked, this, [this] { RunGuarded(hooks_.B1Click); });
    connect(button1_, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
}

void TMForm::chainTabOrder() {
    const auto chain = layout::TabChain();
    // Each step links a neighbouring pair, so entries 4, 7, 2 give the calls (4, 7) and (7, 2); a
    // chain with fewer than two entries gives none.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(components_[chain[i - 1]], components_[chain[i]]);
    }
}

FormTimer* TMForm::createTimer(const form_layout::Timer& row, std::function<void()>& hook) {
    auto* timer = new FormTimer(row.intervalMs, row.enabled, this);
    timer->setObjectName(FromUtf8(row.name));
    // Captured by reference, so a hook assigned after construction is the one that runs. The
    // argument must therefore be a lasting member such as those of hooks_, not a temporary.
    timer->setHandler([&hook] { RunGuarded(hook); });
    return timer;
}

void TMForm::createTimers() {
    timer2_ = createTimer(layout::kTimer2, hooks_.Timer2Timer);
    timer3_ = createTimer(layout::kTimer3, hooks_.Timer3Timer);
    timer1_ = createTimer(layout::kTimer1, hooks_.Timer1Timer);
}

void TMForm::Button1Click() {
    lb_->clear();
}

void TMForm::setCaption(const std::string& text) {
    setWindowTitle(LiteralWindowTitle(FromUtf8(text)));
}

void TMForm::setLabel1(const std::string& text) {
    label1_->setPlainText(FromUtf8(text));
}

void TMForm::setL3(const std::string& text) {
    l3_->setPlainText(FromUtf8(text));
}

void TMForm::setE1(const std::string& text) {
    e1_->setText(FromUtf8(text));
}

void TMForm::setB1Enabled(bool enabled) {
    b1_->setEnabled(enabled);
}

void TMForm::setC1Checked(bool checked) {
    c1_->setChecked(checked);
}

void TMForm::setPr1Maximum(int maximum) {
    pr1_->setMaximum(maximum);
}

// std::clamp needs a lower bound no greater than the upper one, which the inner std::max ensures.
// With a range of 0 to 100, -5 becomes 0 and 130 becomes 100.
void TMForm::setPr1Position(int position) {
    // Like the native control, a position outside the range stands at its
    // nearer end instead of being ignored.
    pr1_->setValue(std::clamp(position, pr1_->minimum(), std::max(pr1_->minimum(), pr1_->maximum())));
}

void TMForm::clearLog() {
    lb_->clear();
}

void TMForm::appendLog(const std::string& line) {
    lb_->appendLine(FromUtf8(line));
}

bool TMForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A new native window does not inherit the colormap set on the previous one, so this runs
    // again at each change of id.
    if (event->type() == QEvent::WinIdChange) UseScreenColormap(*this);
    return handled;
}

void TMForm::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // Skipping them, and centring once, leaves the window where the user moved it.
    if (!centred_ && !event->spontaneous()) {
        centred_ = true;
        centreOnScreen();
    }
    QWidget::showEvent(event);
}

void TMForm::centreOnScreen() {
    const QScreen* target = screen();
    if (target == nullptr) {
        return;
    }
    const QRect screenArea = target->geometry();
    const QSize outer = frameGeometry().size();
    // The screen's own origin is added for desktops with several screens: on one starting at x =
    // 1920 and 1920 wide, a 600 wide frame goes to 1920 + 660 = 2580.
    move(screenArea.x() + (screenArea.width() - outer.width()) / 2,
         screenArea.y() + (screenArea.height() - outer.height()) / 2);
}

void TMForm::closeEvent(QCloseEvent* event) {
    // The hook runs before the close is accepted and has no say in it: the event is accepted
    // whatever the hook does.
    RunGuarded(hooks_.FormClose);
    event->accept();
}

}  // namespace kt17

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
#include "ui/qt/bold_text_style.h"
#include "ui/qt/fonts.h"
#include "ui/qt/log_list.h"
#include "ui/qt/plain_label.h"
#include "ui/qt/screen_colormap.h"
#include "ui/qt/tooltip_blocker.h"
#include "ui/qt/window_title.h"

namespace kt17 {
namespace {

const QString kTahoma = QStringLiteral("Tahoma");
const QString kMsSansSerif = QStringLiteral("MS Sans Serif");

constexpr int kPr1Maximum = 127;
constexpr int kTimer1IntervalMs = 500;
constexpr int kTimer2IntervalMs = 1;
constexpr int kTimer3IntervalMs = 2;

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(geometry);
    return widget;
}

PlainLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry, const char* text,
                      const QFont& font) {
    auto* label = Place(new PlainLabel(parent), name, geometry);
    label->setFont(font);
    label->setPlainText(QString::fromUtf8(text));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const char* text) {
    auto* button = Place(new QPushButton(QString::fromUtf8(text), parent), name, geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* MakeHiddenCheckBox(QWidget* parent, const char* name, QRect geometry,
                              const char* text, const QFont& font) {
    auto* box = Place(new QCheckBox(QString::fromUtf8(text), parent), name, geometry);
    box->setFont(font);
    box->setChecked(false);
    box->hide();
    return box;
}

}  // namespace

TMForm::TMForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("MForm"));
    setWindowTitle(QStringLiteral("Прошивка"));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowsFont(kTahoma, -11));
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
    // The bold texts (Label1, B1) are drawn through it, so they look bold in
    // every face; everything else keeps the application's style.
    boldText_ = new BoldTextStyle;
    boldText_->setParent(this);

    label1_ = MakeLabel(this, "Label1", {11, 70, 94, 20}, "Квирон КТ",
                        WindowsFont(kMsSansSerif, -16, true));
    label1_->setStyle(boldText_);
    label2_ = MakeLabel(this, "Label2", {8, 155, 99, 16}, "Серийный номер",
                        WindowsFont(kTahoma, 16));
    l3_ = MakeLabel(this, "L3", {280, 177, 5, 20}, "", WindowsFont(kTahoma, 20));
    batteryCaption_ = MakeLabel(this, "Батарейка", {280, 155, 62, 16}, "Батарейка",
                                WindowsFont(kTahoma, 16));
    l4_ = MakeLabel(this, "L4", {10, 274, 5, 19}, "", WindowsFont(kTahoma, -16));

    b1_ = MakeButton(this, "B1", {5, 5, 371, 42}, "Обновить прошивку");
    b1_->setFont(WindowsFont(kMsSansSerif, -13, true));
    b1_->setStyle(boldText_);
    b1_->setEnabled(false);
    connect(b1_, &QPushButton::clicked, this, [this] { RunGuarded(hooks_.B1Click); });

    pr1_ = Place(new QProgressBar(this), "Pr1", {5, 53, 370, 16});
    pr1_->setRange(0, kPr1Maximum);
    pr1_->setValue(0);
    pr1_->setTextVisible(false);
    pr1_->setFocusPolicy(Qt::NoFocus);

    lb_ = Place(new LogList(this), "LB", {382, 6, 202, 259});
    lb_->setFont(WindowsFont(kTahoma, -12));

    g6_ = Place(new QGroupBox(QStringLiteral("Дополнительно"), this), "G6", {5, 92, 370, 58});
    g6_->setFont(WindowsFont(kTahoma, -13));
    g6_->setFocusPolicy(Qt::NoFocus);
    c1_ = MakeHiddenCheckBox(g6_, "C1", {12, 38, 258, 17}, " Калибровка",
                             WindowsFont(kTahoma, -13));
    c3_ = MakeHiddenCheckBox(g6_, "C3", {12, 19, 194, 17}, "Рокировка действий в меню",
                             WindowsFont(kTahoma, -13));

    e1_ = Place(new QLineEdit(this), "E1", {9, 179, 245, 21});
    e1_->setMaxLength(std::numeric_limits<int>::max());

    button1_ = MakeButton(this, "Button1", {382, 271, 204, 25}, "Очистка экрана");
    connect(button1_, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
}

void TMForm::chainTabOrder() {
    QWidget* const chain[] = {b1_, pr1_, lb_, g6_, c1_, c3_, e1_, button1_};
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

void TMForm::createTimers() {
    timer2_ = new FormTimer(kTimer2IntervalMs, false, this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setHandler([this] { RunGuarded(hooks_.Timer2Timer); });

    timer3_ = new FormTimer(kTimer3IntervalMs, false, this);
    timer3_->setObjectName(QStringLiteral("Timer3"));
    timer3_->setHandler([this] { RunGuarded(hooks_.Timer3Timer); });

    timer1_ = new FormTimer(kTimer1IntervalMs, true, this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setHandler([this] { RunGuarded(hooks_.Timer1Timer); });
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
    if (event->type() == QEvent::WinIdChange) UseScreenColormap(*this);
    return handled;
}

void TMForm::showEvent(QShowEvent* event) {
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
    move(screenArea.x() + (screenArea.width() - outer.width()) / 2,
         screenArea.y() + (screenArea.height() - outer.height()) / 2);
}

void TMForm::closeEvent(QCloseEvent* event) {
    RunGuarded(hooks_.FormClose);
    event->accept();
}

}  // namespace kt17

/*
 * Builds a message box from a text, an optional icon and an OK button, and looks after its native
 * window. OK and Escape call close(), as the title bar's button does through Qt, so closeEvent()
 * is the one place that reports a dismissal. The title and colormap belong to the native window
 * and are set again whenever that changes.
 */
#include "ui/qt/message_box_window.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/qt/empty_caption.h"
#include "ui/qt/screen_colormap.h"
#include "ui/qt/window_title.h"

namespace kt17 {

MessageBoxWindow::MessageBoxWindow(const QString& text, const QString& caption, BoxIcon icon)
    // A plain window, not a dialog: a dialog without a parent is still made
    // transient for the application, which is what an owner window is.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      emptyCaption_(caption.isEmpty()) {
    setObjectName(QStringLiteral("MessageBox"));
    setWindowModality(Qt::NonModal);
    // Closing only hides the box; whoever made it still has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(LiteralWindowTitle(caption));

    auto* content = new QHBoxLayout;
    if (icon == BoxIcon::Error) {
        icon_ = new QLabel(this);
        icon_->setObjectName(QStringLiteral("Icon"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(size, size));
        icon_->setAlignment(Qt::AlignTop);
        content->addWidget(icon_);
        content->addSpacing(10);
    }
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("Text"));
    // Otherwise QLabel could take text that looks like markup for rich text.
    text_->setTextFormat(Qt::PlainText);
    text_->setText(text);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setMinimumWidth(120);
    content->addWidget(text_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setCenterButtons(true);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("OK"));
    ok_->setIcon(QIcon());  // a text button, whatever the style's habit
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    // The window keeps the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(16);
    layout->addLayout(content);
    layout->addWidget(buttons);
    // A plain QWidget does not pass Enter to a default button as QDialog does. Enter works because
    // the button has the focus and, being auto-default, clicks itself.
    ok_->setFocus();
}

MessageBoxWindow::~MessageBoxWindow() = default;

bool MessageBoxWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WinIdChange) {
        UseScreenColormap(*this);
        // A new native window gets the title Qt puts there for an empty one.
        if (emptyCaption_) ShowEmptyCaption(*this);
    }
    return handled;
}

void MessageBoxWindow::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as a restore after minimising. Neither
    // they nor a later show may move a box the user has placed, so only the first show centres it.
    // Qt sends this event just before the window appears, so no jump is seen.
    if (!centred_ && !event->spontaneous()) {
        centred_ = true;
        if (emptyCaption_) ShowEmptyCaption(*this);
        centreOnScreen();
    }
    QWidget::showEvent(event);
}

void MessageBoxWindow::centreOnScreen() {
    // The final size must be known before the position is worked out from it.
    adjustSize();
    const QScreen* target = screen();
    if (target == nullptr) return;
    const QRect area = target->availableGeometry();
    const QSize outer = frameGeometry().size();
    // The area's own origin counts on a second screen: with x 1920, width 1920 and a box 300 wide,
    // the left edge is 1920 + 810 = 2730.
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void MessageBoxWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QWidget::closeEvent(event);
    // Comes last, after the base class has handled the event.
    emit dismissed();
}

void MessageBoxWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through close(), so that Escape also ends in dismissed().
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kt17

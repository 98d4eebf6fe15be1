#pragma once

#include <QWidget>

#include "device/exchange_services.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace kt17 {

// One message box as the program shows it: a top-level window of its own,
// owned by no other window and blocking none (not modal), with a text, an
// optional error icon and a single OK button, centred on the screen. The
// caption is shown exactly as given; an empty one leaves the title bar empty.
// OK, Enter, Escape and the close button all dismiss it; each dismissal says
// so once through dismissed().
class MessageBoxWindow : public QWidget {
    Q_OBJECT

public:
    MessageBoxWindow(const QString& text, const QString& caption, BoxIcon icon);
    ~MessageBoxWindow() override;

    QPushButton& okButton() const { return *ok_; }
    const QLabel& textLabel() const { return *text_; }
    // Null for a box without an icon.
    const QLabel* iconLabel() const { return icon_; }

signals:
    void dismissed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centreOnScreen();

    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool emptyCaption_ = false;
    bool centred_ = false;
};

}  // namespace kt17

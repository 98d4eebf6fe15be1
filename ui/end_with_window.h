#pragma once

#include <QObject>

class QWidget;

namespace kt17 {

class QtMessageBoxes;

// Ends the program when its main window closes: the boxes still open go and
// the application's event loop ends, also when the window is closed from
// inside a box's own loop. A box is a window of its own, so without this the
// loop would run on while one is open.
class EndWithWindow final : public QObject {
public:
    EndWithWindow(QWidget& window, QtMessageBoxes& boxes);
    ~EndWithWindow() override;
    EndWithWindow(const EndWithWindow&) = delete;
    EndWithWindow& operator=(const EndWithWindow&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    QtMessageBoxes& boxes_;
};

}  // namespace kt17

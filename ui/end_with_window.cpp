/*
 * Watches the main window for a hide event, then closes the message boxes and stops the event loop
 * with exit code 0.
 */
#include "ui/end_with_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "ui/qt_message_boxes.h"

namespace kt17 {

EndWithWindow::EndWithWindow(QWidget& window, QtMessageBoxes& boxes) : window_(window), boxes_(boxes) {
    window_.installEventFilter(this);
}

EndWithWindow::~EndWithWindow() {
    window_.removeEventFilter(this);
}

bool EndWithWindow::eventFilter(QObject* watched, QEvent* event) {
    // Closing hides the window; a minimised window stays visible.
    if (watched == &window_ && event->type() == QEvent::Hide && !window_.isVisible()) {
        boxes_.dismissAll();
        QCoreApplication::exit(0);
    }
    // Letting the event through leaves the window to handle its own hiding.
    return false;
}

}  // namespace kt17

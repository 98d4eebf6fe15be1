/*
 * Filters the application's events for the main window being hidden, then dismisses the open boxes
 * and ends the event loop.
 */
#include "ui/qt/end_with_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "ui/qt/message_box_window.h"
#include "ui/qt/message_boxes.h"

namespace kt17 {

EndWithMainWindow::EndWithMainWindow(NativeMessageBoxes& boxes) : boxes_(boxes) {
    QCoreApplication::instance()->installEventFilter(this);
}

EndWithMainWindow::~EndWithMainWindow() {
    // The application object may already be gone when this is destroyed.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

bool EndWithMainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    // Closing hides the window; a minimised window stays visible.
    if (widget->isWindow() && widget->windowType() == Qt::Window &&
        qobject_cast<const MessageBoxWindow*>(widget) == nullptr && !widget->isVisible()) {
        boxes_.dismissAll();
        // Reaches nested loops of the main thread too, so one started from a handler also ends.
        QCoreApplication::exit(0);
    }
    // The event still goes on to its widget.
    return false;
}

}  // namespace kt17

/*
 * Puts one event filter on a whole widget tree to stop help requests.
 */
#include "ui/qt/tooltip_blocker.h"

#include <QEvent>
#include <QWidget>

namespace kt17 {

TooltipBlocker::TooltipBlocker(QObject* parent) : QObject(parent) {}

void TooltipBlocker::cover(QWidget& root) {
    root.installEventFilter(this);
    // The search is recursive, but widgets added later need another call.
    for (QWidget* child : root.findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

bool TooltipBlocker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
        case QEvent::QueryWhatsThis:
            // True ends delivery here, so the watched widget never sees the event.
            return true;
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace kt17

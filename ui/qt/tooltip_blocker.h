#pragma once

#include <QObject>

class QWidget;

namespace kt17 {

// Swallows tooltip and what's-this requests for a widget and everything in
// it: the window shows no hints at all, also none a Qt widget would offer on
// its own (elided item texts, for one).
class TooltipBlocker : public QObject {
    Q_OBJECT

public:
    explicit TooltipBlocker(QObject* parent = nullptr);

    // Covers the widget and every widget inside it at the time of the call.
    void cover(QWidget& root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kt17

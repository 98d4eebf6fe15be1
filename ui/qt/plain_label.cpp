#include "ui/qt/plain_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>

namespace kt17 {

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
}

void PlainLabel::setPlainText(const QString& text) {
    setText(text);
    sizeToText();
}

void PlainLabel::sizeToText() {
    const QFontMetrics metrics(font());
    const CellMetrics& cell = this->cell();
    // Qt draws the first line at its own ascent below the top; push it down
    // to the Windows ascent so the text stands where the layout expects it.
    setContentsMargins(0, std::max(0, cell.ascent - metrics.ascent()), 0, 0);
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    resize(metrics.horizontalAdvance(measured), std::max(cell.height(), metrics.height()));
}

const CellMetrics& PlainLabel::cell() {
    if (!cell_) cell_ = WindowsCellMetrics(font());
    return *cell_;
}

void PlainLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        cell_.reset();
        sizeToText();
    }
    QLabel::changeEvent(event);
}

}  // namespace kt17

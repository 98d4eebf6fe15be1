#include "ui/qt/plain_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>

#include "ui/qt/bold_text_style.h"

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
    // Bold drawn twice reaches a pixel past its advance; the label keeps it.
    resize(metrics.horizontalAdvance(measured) + BoldTextOverhang(*this), std::max(cell.height(), metrics.height()));
}

const CellMetrics& PlainLabel::cell() {
    if (!cell_) cell_ = WindowsCellMetrics(font());
    return *cell_;
}

void PlainLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        cell_.reset();
        sizeToText();
    } else if (event->type() == QEvent::StyleChange) {
        sizeToText();
    }
    QLabel::changeEvent(event);
}

}  // namespace kt17

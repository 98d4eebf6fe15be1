/*
 * Sets up a label without margins or indent, so its adjusted size follows the text alone.
 */
#include "ui/plain_label.h"

namespace kt17 {

PlainLabel::PlainLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
    setMargin(0);
    setIndent(0);
}

void PlainLabel::setPlainText(const QString& text) {
    setText(text);
    // Setting the text does not by itself resize a label that no layout manages.
    adjustSize();
}

}  // namespace kt17

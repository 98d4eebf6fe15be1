#pragma once

#include <QLabel>

namespace kt17 {

// A label that shows its text literally (never as rich text, whatever it
// looks like) and sizes itself to its text whenever the text changes, the way
// the window's status labels are meant to behave.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(QWidget* parent = nullptr);

    void setPlainText(const QString& text);
};

}  // namespace kt17

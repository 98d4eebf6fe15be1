#pragma once

#include <optional>

#include <QLabel>

#include "ui/qt/cell_metrics.h"

namespace kt17 {

// A label that shows its text literally (never as rich text, whatever it
// looks like) and sizes itself to its text the way the window's labels do:
// the text's width (a lone space's when empty; a pixel more where its style
// draws it overstruck) by the font's Windows cell height, with the baseline
// where Windows puts it.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(QWidget* parent = nullptr);

    void setPlainText(const QString& text);
    void sizeToText();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The font's cell comes from its tables; the status labels change text
    // twice a second, their font never, so it is measured once per font.
    const CellMetrics& cell();

    std::optional<CellMetrics> cell_;
};

}  // namespace kt17

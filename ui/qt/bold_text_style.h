#pragma once

#include <map>

#include <QProxyStyle>
#include <QString>

class QWidget;

namespace kt17 {

// Draws a widget's bold text so that it is seen as bold whatever face the
// bold font resolves to. Some faces that call themselves bold draw strokes
// no heavier than their regular sibling (fonts-wine's Tahoma Bold: the same
// strokes, only set wider); text in such a face is drawn twice, the second
// time a pixel to the right, as Windows draws a bold it has to make up. The
// face's own advances stay, so the text takes the bold face's width (and
// one pixel more, see overhang()). Text in a face that is heavier when bold,
// and regular text, is drawn as the underlying style draws it.
//
// Whether a face is heavier is found by rendering, once per font: bold and
// regular draw the same words, and the bold must leave clearly more ink.
class BoldTextStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Over the application's own style (a fresh instance of it).
    BoldTextStyle();

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Whether text in this font is drawn twice.
    bool overstrikes(const QFont& font) const;
    // The pixels the text reaches beyond its advance: 1 where it is drawn
    // twice, else 0.
    int overhang(const QFont& font) const { return overstrikes(font) ? 1 : 0; }

private:
    mutable std::map<QString, bool> overstrikes_;  // by QFont::key()
};

// Whether the bold font's face draws visibly heavier than the same font
// regular (by the ink both leave on the same words).
bool BoldFaceDrawsHeavier(const QFont& bold);

// The overhang of the widget's text as its style draws it: 0 unless the
// widget draws with a BoldTextStyle that overstrikes its font.
int BoldTextOverhang(const QWidget& widget);

}  // namespace kt17

#include "ui/qt/bold_text_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QWidget>

namespace kt17 {
namespace {

// Words with the window's letters, stems and bowls alike.
const QString kProbe = QStringLiteral("Квирон КТ Обновить прошивку Подключите");

// A face that is bold in name only leaves about as much ink as the regular
// one (0.95 to 1.05 times); a real bold leaves 1.3 times or more.
constexpr double kHeavierRatio = 1.15;

// The darkness of black text on white, summed over its pixels.
qint64 InkOf(const QFont& font) {
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(kProbe) + 4, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(2, 2 + metrics.ascent(), kProbe);
    }
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(row[x]);
    }
    return ink;
}

QStyle* ApplicationStyleInstance() {
    const QStyle* own = QApplication::style();
    return own != nullptr ? QStyleFactory::create(own->name()) : nullptr;
}

}  // namespace

bool BoldFaceDrawsHeavier(const QFont& bold) {
    QFont regular = bold;
    regular.setBold(false);
    return static_cast<double>(InkOf(bold)) >= kHeavierRatio * static_cast<double>(InkOf(regular));
}

// QProxyStyle takes the base style over; a null one makes it pick the
// platform's default itself.
BoldTextStyle::BoldTextStyle() : QProxyStyle(ApplicationStyleInstance()) {}

bool BoldTextStyle::overstrikes(const QFont& font) const {
    if (font.weight() < QFont::DemiBold) return false;
    const QString key = font.key();
    const auto known = overstrikes_.find(key);
    if (known != overstrikes_.end()) return known->second;
    const bool overstrike = !BoldFaceDrawsHeavier(font);
    overstrikes_.emplace(key, overstrike);
    return overstrike;
}

void BoldTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                                 bool enabled, const QString& text, QPalette::ColorRole textRole) const {
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    if (!text.isEmpty() && overstrikes(painter->font())) {
        QProxyStyle::drawItemText(painter, rect.translated(1, 0), flags, palette, enabled, text, textRole);
    }
}

int BoldTextOverhang(const QWidget& widget) {
    const auto* bold = qobject_cast<const BoldTextStyle*>(widget.style());
    return bold != nullptr ? bold->overhang(widget.font()) : 0;
}

}  // namespace kt17

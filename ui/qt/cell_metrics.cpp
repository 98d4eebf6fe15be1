/*
 * Works out a font's cell from raw bytes of the face's head and OS/2 tables. The constructor
 * collects three numbers in design units once; at() then scales them to a pixel size, or asks
 * QFontMetrics when unitsPerEm_ has stayed 0. WindowsCellMetrics runs both steps for a font at its
 * own size.
 */
#include "ui/qt/cell_metrics.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>

namespace kt17 {
namespace {

constexpr qsizetype kHeadUnitsPerEm = 18;
constexpr qsizetype kOs2WinAscent = 74;
constexpr qsizetype kOs2WinDescent = 76;

// Font tables store numbers high byte first, so bytes 08 00 give 2048. A table too short for the
// offset, an empty one included, gives nullopt.
std::optional<unsigned> BigEndian16(const QByteArray& table, qsizetype offset) {
    if (offset < 0 || table.size() < offset + 2) {
        return std::nullopt;
    }
    const auto high = static_cast<unsigned char>(table[offset]);
    const auto low = static_cast<unsigned char>(table[offset + 1]);
    return (static_cast<unsigned>(high) << 8U) | low;
}

int ScaledRounded(unsigned units, int pixelSize, unsigned unitsPerEm) {
    return static_cast<int>(std::lround(static_cast<double>(units) * pixelSize / unitsPerEm));
}

}  // namespace

WindowsVerticalMetrics::WindowsVerticalMetrics(const QFont& font) : font_(font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) return;
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    const auto unitsPerEm = BigEndian16(head, kHeadUnitsPerEm);
    const auto winAscent = BigEndian16(os2, kOs2WinAscent);
    const auto winDescent = BigEndian16(os2, kOs2WinDescent);
    // All three numbers or none: at() tests only unitsPerEm_ and divides by it.
    if (unitsPerEm && *unitsPerEm > 0 && winAscent && winDescent) {
        unitsPerEm_ = *unitsPerEm;
        ascent_ = *winAscent;
        descent_ = *winDescent;
    }
}

CellMetrics WindowsVerticalMetrics::at(int pixelSize) const {
    if (unitsPerEm_ > 0) {
        return {ScaledRounded(ascent_, pixelSize, unitsPerEm_), ScaledRounded(descent_, pixelSize, unitsPerEm_)};
    }
    QFont sized = font_;
    sized.setPixelSize(pixelSize);
    const QFontMetrics metrics(sized);
    return {metrics.ascent(), metrics.descent()};
}

CellMetrics WindowsCellMetrics(const QFont& font) {
    // pixelSize() is -1 for a font sized in points.
    const int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return WindowsVerticalMetrics(font).at(pixelSize);
}

}  // namespace kt17

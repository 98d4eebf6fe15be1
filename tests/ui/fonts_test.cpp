/*
 * Pins how WindowsFont turns a height into a pixel size: a negative one gives the size itself, a
 * positive one limits the whole cell as WindowsCellMetrics measures it.
 */
#include <gtest/gtest.h>
#include <QFontInfo>

#include "ui/qt/cell_metrics.h"
#include "ui/qt/fonts.h"

namespace kt17 {
namespace {

TEST(WindowsFontTest, NegativeHeightIsThePixelHeight) {
    const QFont font = WindowsFont(QStringLiteral("Tahoma"), -11, true);
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
}

TEST(WindowsFontTest, PositiveHeightIsTheLargestCellThatFits) {
    for (int cell : {8, 13, 16, 19, 20, 32}) {
        SCOPED_TRACE(cell);
        const QFont font = WindowsFont(QStringLiteral("Tahoma"), cell);
        EXPECT_LE(WindowsCellMetrics(font).height(), cell);
        // Fitting alone would also pass for a font far too small; one pixel more must overflow the
        // cell.
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        EXPECT_GT(WindowsCellMetrics(larger).height(), cell);
    }
}

TEST(WindowsFontTest, TahomaMeasuresAsOnWindows) {
    // QFontInfo names the face really used. With a substitute the cell heights below would measure
    // another font.
    if (QFontInfo(QFont(QStringLiteral("Tahoma"))).family() != QStringLiteral("Tahoma")) {
        GTEST_SKIP() << "Tahoma (fonts-wine) is not installed";
    }
    // Tahoma 8 pt: 11 pixels, a 13-pixel cell; -16 gives a 19-pixel cell.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    EXPECT_EQ(WindowsCellMetrics(font).height(), 13);
    font.setPixelSize(16);
    EXPECT_EQ(WindowsCellMetrics(font).height(), 19);
    // MS Sans Serif is drawn with Tahoma, which has a bold face.
    QFont sansSerif(QStringLiteral("MS Sans Serif"));
    sansSerif.setBold(true);
    // QFont::family() would only repeat the name asked for.
    EXPECT_EQ(QFontInfo(sansSerif).family(), QStringLiteral("Tahoma"));
}

}  // namespace
}  // namespace kt17

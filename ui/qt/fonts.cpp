/*
 * Registers the Tahoma files with Qt and turns Windows font heights into pixel sizes.
 */
#include "ui/qt/fonts.h"

#include <QFile>
#include <QFontDatabase>

#include "ui/qt/cell_metrics.h"

namespace kt17 {
namespace {

constexpr const char* kWineFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

}  // namespace

void InstallWindowFonts() {
    bool tahomaLoaded = false;
    for (const char* path : kWineFontFiles) {
        const QString file = QString::fromLatin1(path);
        // addApplicationFont() gives -1 on failure; one loaded file is enough for the
        // substitution.
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) {
            tahomaLoaded = true;
        }
    }
    if (tahomaLoaded) {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"));
    }
}

int PixelSizeForCellHeight(const QFont& font, int cellHeight) {
    // The face's tables are read once, not once per size tried.
    const WindowsVerticalMetrics metrics(font);
    int best = 1;
    // With 2000 units per em, ascent 2000 and descent 400, a cell of 13 gives size 11 (11 + 2 =
    // 13), since 12 needs 14. A cell height below 1 skips the loop and gives 1.
    for (int size = 1; size <= cellHeight; ++size) {
        if (metrics.at(size).height() > cellHeight) {
            break;
        }
        best = size;
    }
    return best;
}

QFont WindowsFont(const QString& family, int height, bool bold) {
    QFont font(family);
    font.setBold(bold);
    // A height of 0 leaves the font at its default size.
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        font.setPixelSize(PixelSizeForCellHeight(font, height));
    }
    return font;
}

}  // namespace kt17

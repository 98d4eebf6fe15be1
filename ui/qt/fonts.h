#pragma once

#include <QFont>
#include <QString>

namespace kt17 {

// Makes the window's fonts available where the system has them: fonts-wine
// ships Tahoma in a folder fontconfig does not search, and its MS Sans Serif
// is a bitmap face without bold, so MS Sans Serif is drawn with Tahoma.
// Without fonts-wine nothing changes and Qt picks its nearest match. Needs a
// QGuiApplication; calling it again does no harm.
void InstallWindowFonts();

// A font given the Windows way: a negative height is the character height in
// pixels (no internal leading), a positive one the cell height (ascent plus
// descent, as Windows measures them). Needs a QGuiApplication for positive heights.
QFont WindowsFont(const QString& family, int height, bool bold = false);

// The largest pixel size of the font whose Windows cell (see cell_metrics.h)
// fits in cellHeight pixels (at least 1).
int PixelSizeForCellHeight(const QFont& font, int cellHeight);

}  // namespace kt17

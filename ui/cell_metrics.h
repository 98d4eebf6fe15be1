#pragma once

#include <QFont>

namespace kt17 {

// A font's cell as Windows measures it: ascent and descent from the face's
// usWinAscent and usWinDescent, scaled to the pixel size and rounded. Qt's
// own metrics may come from other tables (the typographic ones, for faces
// that ask for them), which makes the layout's cell heights come out wrong.
// Faces without those tables fall back to Qt's ascent and descent.
struct CellMetrics {
    int ascent = 0;
    int descent = 0;
    int height() const { return ascent + descent; }
};

CellMetrics WindowsCellMetrics(const QFont& font);

}  // namespace kt17

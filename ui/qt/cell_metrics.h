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

// The face's usWinAscent and usWinDescent in design units, which do not
// depend on the size: read once, they give the cell at every pixel size.
class WindowsVerticalMetrics {
public:
    // Reads the tables of the face the font resolves to.
    explicit WindowsVerticalMetrics(const QFont& font);
    // The cell at that pixel size; Qt's own metrics for a face without the
    // tables.
    CellMetrics at(int pixelSize) const;

private:
    QFont font_;
    unsigned unitsPerEm_ = 0;  // 0: the face has no usable tables
    unsigned ascent_ = 0;
    unsigned descent_ = 0;
};

}  // namespace kt17

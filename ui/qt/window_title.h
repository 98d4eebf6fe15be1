#pragma once

#include <QString>

namespace kt17 {

// Qt reads "[*]" in a window title as the unsaved-changes marker; captions
// here are shown exactly as given, so the marker is doubled, which Qt shows
// as the literal text.
QString LiteralWindowTitle(const QString& text);

}  // namespace kt17

/*
 * Escapes a title by plain replacement: "A[*]" becomes "A[*][*]".
 */
#include "ui/qt/window_title.h"

namespace kt17 {

QString LiteralWindowTitle(const QString& text) {
    QString title = text;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

}  // namespace kt17

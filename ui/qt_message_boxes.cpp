/*
 * Shows a QMessageBox and blocks the caller until it closes.
 */
#include "ui/qt_message_boxes.h"

#include <QMessageBox>
#include <QString>

namespace kt17 {

void QtMessageBoxes::show(const std::string& text, const std::string& caption, BoxIcon icon) {
    QMessageBox box(icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    // Keeps text that looks like HTML from being rendered as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace kt17

#include "ui/qt/message_boxes.h"

#include <algorithm>

#include <QEventLoop>
#include <QString>

#include "ui/qt/message_box_window.h"

namespace kt17 {

NativeMessageBoxes::~NativeMessageBoxes() = default;

void NativeMessageBoxes::show(const std::string& text, const std::string& caption, BoxIcon icon) {
    if (ending_) return;
    MessageBoxWindow box(QString::fromStdString(text), QString::fromStdString(caption), icon);
    QEventLoop loop;
    QObject::connect(&box, &MessageBoxWindow::dismissed, &loop, &QEventLoop::quit);

    struct Listed {
        std::vector<MessageBoxWindow*>& open;
        MessageBoxWindow* box;
        Listed(std::vector<MessageBoxWindow*>& list, MessageBoxWindow* shown) : open(list), box(shown) {
            open.push_back(box);
        }
        ~Listed() { open.erase(std::remove(open.begin(), open.end(), box), open.end()); }
        Listed(const Listed&) = delete;
        Listed& operator=(const Listed&) = delete;
    } listed(open_, &box);

    box.show();
    box.activateWindow();
    // Returns when the box is dismissed, and also when the application's
    // event loop is told to end.
    loop.exec();
}

void NativeMessageBoxes::dismissAll() {
    ending_ = true;
    // Closing one may end a show() and so change the list.
    const std::vector<MessageBoxWindow*> boxes = open_;
    for (MessageBoxWindow* box : boxes) {
        if (std::find(open_.begin(), open_.end(), box) != open_.end()) box->close();
    }
}

}  // namespace kt17

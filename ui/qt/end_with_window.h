#pragma once

#include <QObject>

namespace kt17 {

class NativeMessageBoxes;

// Ends the program when its main window closes: the boxes still open go and
// the application's event loop ends, also when the window is closed from
// inside a box's own loop. A box is a window of its own, so without this the
// loop would run on while one is open. The main window is the program's one
// plain top-level window that is not a message box (menus and tooltips are
// popups, not windows). Lives as long as the event loop runs.
class EndWithMainWindow final : public QObject {
public:
    explicit EndWithMainWindow(NativeMessageBoxes& boxes);
    ~EndWithMainWindow() override;
    EndWithMainWindow(const EndWithMainWindow&) = delete;
    EndWithMainWindow& operator=(const EndWithMainWindow&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NativeMessageBoxes& boxes_;
};

}  // namespace kt17

#pragma once

class QWidget;

namespace kt17 {

// Leaves the title bar of a top-level window empty. Qt shows the program's
// name where a title is empty; this clears what the window system was told,
// for the window's native window as it is now (call again for a new one).
// Where the window system offers no way (no native window yet, or a
// platform other than X11) it does nothing. Platform part.
void ShowEmptyCaption(QWidget& window);

}  // namespace kt17

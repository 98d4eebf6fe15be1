#pragma once

class QWidget;

namespace kt17 {

// Gives a top-level window the screen's own colormap where it draws with the
// screen's own visual. Qt makes a colormap of its own for its windows; tools
// that read the screen window by window (xwd -root and others that handle
// several visuals) then take each group of windows sharing a colormap from
// the lowest of them, and read a box standing over the main window from the
// main window's covered part: black, though the screen shows the box. With
// the screen's colormap the whole screen is one group and is read as shown.
// Acts on the window's native window as it is now (call again for a new
// one); where there is none yet, or the platform is not X11, it does
// nothing. Platform part.
void UseScreenColormap(QWidget& window);

}  // namespace kt17

/*
 * Empties a window's title by overwriting its X11 name properties directly; without XCB support
 * the function does nothing.
 */
#include "ui/qt/empty_caption.h"

#include <cstring>

#include <QWidget>

#include "ui/qt/xcb_window.h"

namespace kt17 {

#if KT17_HAS_XCB
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create a name it does not know yet, so no atom comes back only when
    // the request fails.
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

void ShowEmptyCaption(QWidget& window) {
    xcb_connection_t* const connection = XcbConnectionOf(window);
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    // Both names empty: window managers read _NET_WM_NAME first and fall
    // back to WM_NAME.
    if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
        // Zero elements of 8 bits: the property stays present with an empty value, not deleted.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, "");
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    // Requests wait in xcb's buffer until it is flushed.
    xcb_flush(connection);
}

#else

void ShowEmptyCaption(QWidget&) {}

#endif

}  // namespace kt17

/*
 * Matches a window's root to an X screen and replaces the window's colormap with that screen's
 * default one, when the visual is the root's and the colormap differs; a build without xcb gets an
 * empty function.
 */
#include "ui/qt/screen_colormap.h"

#include <cstdint>

#include <QWidget>

#include "ui/qt/xcb_window.h"

namespace kt17 {

#if KT17_HAS_XCB
namespace {

// The result points into the connection's own setup data, so it must not be freed and is valid
// only while the connection is.
const xcb_screen_t* ScreenWithRoot(xcb_connection_t* connection, xcb_window_t root) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        if (screens.data->root == root) return screens.data;
    }
    return nullptr;
}

}  // namespace

void UseScreenColormap(QWidget& window) {
    xcb_connection_t* const connection = XcbConnectionOf(window);
    if (connection == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Both requests are sent before either reply is awaited, so they share one round trip.
    const auto attributesAsked = xcb_get_window_attributes(connection, id);
    const auto geometryAsked = xcb_get_geometry(connection, id);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryAsked, nullptr));
    if (!attributes || !geometry) return;
    const xcb_screen_t* screen = ScreenWithRoot(connection, geometry->root);
    // Another visual (a window with an alpha channel) needs a colormap of its own.
    if (screen == nullptr || attributes->visual != screen->root_visual ||
        attributes->colormap == screen->default_colormap) {
        return;
    }
    const std::uint32_t colormap = screen->default_colormap;
    xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
    // xcb buffers requests, so the change could otherwise stay unsent.
    xcb_flush(connection);
}

#else

void UseScreenColormap(QWidget&) {}

#endif

}  // namespace kt17

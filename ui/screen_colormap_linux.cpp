/*
 * Moves an X11 window to its screen's default colormap, using the connection Qt already holds. It
 * asks the server for the window's attributes and root, finds the screen with that root, and sends
 * a change only if the window has the root's visual and another colormap. On other platforms, or
 * without xcb in the build, the window is left as it is.
 */
#include "ui/screen_colormap.h"

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QWidget>

#if KT17_HAS_XCB
#include <xcb/xcb.h>
#endif

namespace kt17 {

#if KT17_HAS_XCB
namespace {

// xcb allocates replies with malloc, so they need free() and not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

const xcb_screen_t* ScreenWithRoot(xcb_connection_t* connection, xcb_window_t root) {
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        if (screens.data->root == root) return screens.data;
    }
    return nullptr;
}

}  // namespace

void UseScreenColormap(QWidget& window) {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The created test has to come before winId() below, which would otherwise make a native
    // window as a side effect.
    if (x11 == nullptr || x11->connection() == nullptr || !window.testAttribute(Qt::WA_WState_Created)) return;
    xcb_connection_t* const connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const auto attributesAsked = xcb_get_window_attributes(connection, id);
    const auto geometryAsked = xcb_get_geometry(connection, id);
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr));
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryAsked, nullptr));
    // A null reply means that the request failed, for instance because the window is already gone.
    if (!attributes || !geometry) return;
    const xcb_screen_t* screen = ScreenWithRoot(connection, geometry->root);
    // Another visual (a window with an alpha channel) needs a colormap of its own.
    if (screen == nullptr || attributes->visual != screen->root_visual ||
        attributes->colormap == screen->default_colormap) {
        return;
    }
    const std::uint32_t colormap = screen->default_colormap;
    xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
    xcb_flush(connection);
}

#else

void UseScreenColormap(QWidget&) {}

#endif

}  // namespace kt17

/*
 * Fetches the X connection from Qt's native interface.
 */
#include "ui/qt/xcb_window.h"

#if KT17_HAS_XCB

#include <QGuiApplication>
#include <QWidget>

namespace kt17 {

xcb_connection_t* XcbConnectionOf(const QWidget& window) {
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Tested without calling winId(), which would itself create the native window; callers may
    // call it after a non-null result.
    if (x11 == nullptr || !window.testAttribute(Qt::WA_WState_Created)) return nullptr;
    return x11->connection();
}

}  // namespace kt17

#endif

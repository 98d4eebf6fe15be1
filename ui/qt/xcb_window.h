#pragma once

// The X11 side of the Qt windows, for the few things Qt offers no way to do.
// Only where the build has xcb (KT17_HAS_XCB).
#if KT17_HAS_XCB

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

class QWidget;

namespace kt17 {

struct FreeXcbReply {
    void operator()(void* reply) const { std::free(reply); }
};

// An xcb reply, freed when it goes.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeXcbReply>;

// The X connection Qt draws the window through; null where the platform is
// not X11 or the window has no native window yet.
xcb_connection_t* XcbConnectionOf(const QWidget& window);

}  // namespace kt17

#endif

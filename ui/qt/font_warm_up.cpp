#include "ui/qt/font_warm_up.h"

#if KT17_HAS_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace kt17 {

FontWarmUp::FontWarmUp() {
#if KT17_HAS_FONTCONFIG
    // Reads fontconfig's configuration and caches; Qt's font database then
    // finds them loaded. A failure leaves Qt to try again itself.
    worker_ = std::jthread([] { FcInit(); });
#endif
}

void FontWarmUp::join() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace kt17

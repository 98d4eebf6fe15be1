#pragma once

#include "device/exchange_services.h"

namespace kt17 {

// The system's message box with no owner window and the single button OK.
// Its modal loop goes on dispatching the thread's messages (timer ticks,
// posted calls, clicks in the window), so handlers run while it is open.
class NativeMessageBoxes final : public MessageBoxes {
public:
    void show(const std::string& text, const std::string& caption, BoxIcon icon) override;
};

}  // namespace kt17

#pragma once

#include "device/exchange_services.h"

namespace kt17 {

// Modal boxes with no owner window and a single OK button. The box runs its
// own event loop, so timer ticks and device events go on being handled while
// it is open; handlers rely on that.
class QtMessageBoxes : public MessageBoxes {
public:
    void show(const std::string& text, const std::string& caption, BoxIcon icon) override;
};

}  // namespace kt17

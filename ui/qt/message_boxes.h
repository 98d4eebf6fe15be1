#pragma once

#include <vector>

#include "device/exchange_services.h"

namespace kt17 {

class MessageBoxWindow;

// The program's message boxes (see MessageBoxWindow): owned by no window and
// blocking none. show() returns when the user dismisses the box; until then
// it runs a local event loop, so the main window stays usable and timer
// ticks, device events and clicks go on being handled meanwhile (the update
// handlers keep themselves from being entered again). Boxes opened inside
// that loop nest: each show() returns once its own box and every box opened
// after it are dismissed.
class NativeMessageBoxes : public MessageBoxes {
public:
    NativeMessageBoxes() = default;
    ~NativeMessageBoxes() override;
    NativeMessageBoxes(const NativeMessageBoxes&) = delete;
    NativeMessageBoxes& operator=(const NativeMessageBoxes&) = delete;

    void show(const std::string& text, const std::string& caption, BoxIcon icon) override;

    // The program is ending: every open box closes (its show() returns) and
    // later show() calls return at once without a box.
    void dismissAll();

    // The boxes open now, the first opened first.
    const std::vector<MessageBoxWindow*>& open() const { return open_; }

private:
    std::vector<MessageBoxWindow*> open_;
    bool ending_ = false;
};

}  // namespace kt17

#pragma once

#include <functional>

namespace kt17 {

// Tells the device controller that the set of HID devices may have changed.
// The callback runs on the thread that owns the source (the UI thread), once
// per change notification; it may be called for changes that turn out to be
// none.
class HotplugSource {
public:
    virtual ~HotplugSource() = default;
    virtual void start(std::function<void()> onChange) = 0;
};

}  // namespace kt17

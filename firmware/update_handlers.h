#pragma once

namespace kt17 {

// The three handlers of a firmware update, as the window calls them.
class UpdateHandlers {
public:
    virtual ~UpdateHandlers() = default;
    virtual void B1Click() = 0;       // prepare and erase
    virtual void Timer2Timer() = 0;   // one block per tick
    virtual void Timer3Timer() = 0;   // mark the firmware valid
};

}  // namespace kt17

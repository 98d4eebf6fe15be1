#include "ui/qt/graphical_session.h"

#include <cstdlib>

namespace kt17 {

bool GraphicalSessionGiven(const std::function<const char*(const char*)>& lookup) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = lookup(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

bool GraphicalSessionGiven() {
    return GraphicalSessionGiven([](const char* name) { return std::getenv(name); });
}

std::string NoGraphicalSessionLine(const std::string& programName) {
    return programName + ": нужен графический сеанс (переменная DISPLAY или WAYLAND_DISPLAY не задана)\n";
}

}  // namespace kt17

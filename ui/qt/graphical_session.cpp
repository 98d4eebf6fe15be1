/*
 * Checks the environment for a display and words the error lines for having none or failing to
 * reach it. The versions without a lookup read the real environment through getenv.
 */
#include "ui/qt/graphical_session.h"

#include <cstdlib>

namespace kt17 {

namespace {

// Also the order in which the variables are named in the error line.
constexpr const char* kSessionVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

}  // namespace

bool GraphicalSessionGiven(const std::function<const char*(const char*)>& lookup) {
    for (const char* name : kSessionVariables) {
        const char* value = lookup(name);
        // A variable set to an empty string counts as unset.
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

std::string NoReachableGraphicalSessionLine(const std::string& programName,
                                            const std::function<const char*(const char*)>& lookup) {
    std::string given;
    for (const char* name : kSessionVariables) {
        const char* value = lookup(name);
        if (value == nullptr || value[0] == '\0') continue;
        // The separator goes before every entry but the first: "DISPLAY=:0,
        // WAYLAND_DISPLAY=wayland-0".
        given += (given.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
    return programName + ": не удалось подключиться к графическому сеансу (" + given + ")\n";
}

std::string NoReachableGraphicalSessionLine(const std::string& programName) {
    return NoReachableGraphicalSessionLine(programName, [](const char* name) { return std::getenv(name); });
}

}  // namespace kt17

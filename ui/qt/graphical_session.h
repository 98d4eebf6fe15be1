#pragma once

#include <functional>
#include <string>

namespace kt17 {

// Whether the process was given somewhere to open its window: an X display
// (DISPLAY), a Wayland one (WAYLAND_DISPLAY), or a Qt platform asked for by
// name (QT_QPA_PLATFORM, which is then Qt's to judge). Without any, Qt would
// end the process with an abort and an English message, so the program says
// why in its own words before it makes the application object. lookup reads
// one environment variable (null when unset).
bool GraphicalSessionGiven(const std::function<const char*(const char*)>& lookup);
bool GraphicalSessionGiven();

// The one line said on standard error without one, newline included.
std::string NoGraphicalSessionLine(const std::string& programName);

// The one line said when the session given (the variables above that are
// set, named in it) cannot be opened, newline included. lookup as above.
std::string NoReachableGraphicalSessionLine(const std::string& programName,
                                            const std::function<const char*(const char*)>& lookup);
std::string NoReachableGraphicalSessionLine(const std::string& programName);

}  // namespace kt17

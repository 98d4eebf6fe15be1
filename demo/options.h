#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kt17::demo {

// What the demo is told on its command line. The tool itself takes no
// options; the demo does, to stage what a technician would meet.
struct DemoOptions {
    bool autoUpdate = false;      // press the update button once it is available
    bool quitWhenDone = false;    // print the summary and quit once the update has ended
    int transferDelayUs = 0;      // cost of every simulated transfer
    int unplugAfterBlock = -1;    // unplug the instrument after this many blocks
    int replugAfterMs = -1;       // plug it back in this long after an unplug
    int plugAfterMs = 0;          // plug the instrument in this long after start
    int timeoutS = 300;           // give up (and say so) after this long
    std::string fault;            // "", wrong-sum, erase, no-write-bits, busy, echo
    bool help = false;
};

// Parses argv; nullopt with a message in error on a bad option.
std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args, std::string& error);

const char* DemoUsage();

}  // namespace kt17::demo

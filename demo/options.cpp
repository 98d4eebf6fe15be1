/*
 * Turns the demo's command line into a DemoOptions in one pass from left to right, stopping at the
 * first bad option with a message in error. Options not given keep the defaults of the struct, and
 * of a repeated option the last value counts.
 */
#include "demo/options.h"

#include <charconv>

namespace kt17::demo {
namespace {

// Accepts the text only if the whole of it is a number that fits an int. For "12x" from_chars
// stops at the x, so ptr differs from last and the result is false; empty text and overflow come
// back in ec.
bool parseInt(const std::string& text, int& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc{} && ptr == last;
}

// A fault name has to be listed here as well as handled in ApplyFault or the Director, or the
// parser turns it away.
bool knownFault(const std::string& fault) {
    for (const char* f : {"wrong-sum", "erase", "no-write-bits", "busy", "echo"}) {
        if (fault == f) return true;
    }
    return false;
}

}  // namespace

const char* DemoUsage() {
    return "usage: kt17-demo [options]\n"
           "  The kt17-updater window over a simulated KT17 instrument.\n"
           "  --auto                 press the update button once it is available\n"
           "  --quit                 print a summary line and quit once the update has ended\n"
           "  --delay-us N           cost of every simulated USB transfer, in microseconds\n"
           "  --plug-after-ms N      plug the instrument in N ms after start (default 0)\n"
           "  --unplug-after-block N unplug the instrument after N blocks\n"
           "  --replug-after-ms N    plug it back in N ms after that\n"
           "  --fault F              wrong-sum | erase | no-write-bits | busy | echo\n"
           "  --timeout-s N          give up after N seconds (default 300)\n";
}

std::optional<DemoOptions> ParseDemoOptions(const std::vector<std::string>& args, std::string& error) {
    DemoOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Reads the value after the current option and moves i past it, so the loop does not take
        // it for an option. Negative values are refused, which keeps the default -1 of
        // unplugAfterBlock and replugAfterMs free to mean "not asked for".
        auto number = [&](int& out) {
            if (i + 1 >= args.size() || !parseInt(args[i + 1], out) || out < 0) {
                error = arg + " needs a number of 0 or more";
                return false;
            }
            ++i;
            return true;
        };
        if (arg == "--auto") {
            options.autoUpdate = true;
        } else if (arg == "--quit") {
            options.quitWhenDone = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on, so a bad option after --help still gives an error.
            options.help = true;
        } else if (arg == "--delay-us") {
            if (!number(options.transferDelayUs)) return std::nullopt;
        } else if (arg == "--plug-after-ms") {
            if (!number(options.plugAfterMs)) return std::nullopt;
        } else if (arg == "--unplug-after-block") {
            if (!number(options.unplugAfterBlock)) return std::nullopt;
        } else if (arg == "--replug-after-ms") {
            if (!number(options.replugAfterMs)) return std::nullopt;
        } else if (arg == "--timeout-s") {
            if (!number(options.timeoutS)) return std::nullopt;
        } else if (arg == "--fault") {
            if (i + 1 >= args.size() || !knownFault(args[i + 1])) {
                error = "--fault needs one of wrong-sum, erase, no-write-bits, busy, echo";
                return std::nullopt;
            }
            options.fault = args[++i];
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace kt17::demo

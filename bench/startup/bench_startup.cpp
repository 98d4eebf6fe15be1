// Start-up time as the user sees it: from exec to the window mapped on the
// screen, for kt17-updater and for a bare Qt window of the same size, in
// turns, on one private X server (Xvfb). The mapping is taken from the X
// server's own MapNotify, read by a client blocked on its connection. A third
// figure, the bare window with one line of text, shows what the first text
// costs (fontconfig, the first font, shaping), which the bare window never
// pays and the tool's window, all text, cannot avoid.
// Prints figures; not a test.
//
//   bench_startup [rounds, default 20] [another kt17-updater to time instead]

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/x_server.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Program {
    const char* label;
    std::string path;
    std::string argument;  // empty: none
    std::vector<double> ms;
};

// Starts the program with DISPLAY and the runtime directory set (nothing
// else of ours); returns its pid.
pid_t Start(const Program& started, const std::string& display, const std::string& runtimeDir) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
            text.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
            continue;
        }
        environment.push_back(text);
    }
    environment.push_back("DISPLAY=" + display);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = started.path;
    std::string argument = started.argument;
    char* argv[] = {program.data(), argument.empty() ? nullptr : argument.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    return pid;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    kt17::test::XvfbServer server;
    kt17::test::XClient x(server.display());
    char runtimeTemplate[] = "/tmp/kt17-bench-startup-XXXXXX";
    const char* runtimeDir = ::mkdtemp(runtimeTemplate);
    if (runtimeDir == nullptr) return 1;

    Program programs[] = {{"kt17-updater", argc > 2 ? argv[2] : KT17_UPDATER_PROGRAM, "", {}},
                          {"bare Qt window", KT17_BARE_WINDOW, "", {}},
                          {"bare + 1 text", KT17_BARE_WINDOW, "--text", {}}};
    constexpr int kPrograms = 3;
    // One start of each first, not counted: the file cache and fontconfig's
    // cache are warm for every counted start alike.
    for (int round = -1; round < rounds; ++round) {
        for (int turn = 0; turn < kPrograms; ++turn) {
            // Rotating which goes first, so drifts of the machine hit all alike.
            Program& program = programs[(round + 1 + turn) % kPrograms];
            const auto started = Clock::now();
            const pid_t pid = Start(program, server.display(), runtimeDir);
            const auto window = x.waitForNewMapping(pid, 30s);
            const auto mapped = Clock::now();
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            if (!window) {
                std::fprintf(stderr, "bench_startup: %s mapped no window\n", program.label);
                return 1;
            }
            if (round >= 0) program.ms.push_back(std::chrono::duration<double, std::milli>(mapped - started).count());
        }
    }
    ::rmdir(runtimeDir);

    for (const Program& program : programs) {
        std::printf("%-15s exec to mapped window: median %6.1f ms, min %6.1f ms, max %6.1f ms (%d starts)\n",
                    program.label, Median(program.ms), *std::min_element(program.ms.begin(), program.ms.end()),
                    *std::max_element(program.ms.begin(), program.ms.end()), rounds);
    }
    std::printf("kt17-updater / bare window (medians): %.2fx; bare window with one text / bare window: %.2fx\n",
                Median(programs[0].ms) / Median(programs[1].ms), Median(programs[2].ms) / Median(programs[1].ms));
    return 0;
}

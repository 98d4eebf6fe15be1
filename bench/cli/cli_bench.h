#pragma once

// What both kt17ctl benchmarks time: the transfer floor of an update (its
// 6656 cheapest feature pairs) and a whole kt17ctl update as the program
// runs it.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "device/exchange_services.h"
#include "device/hid_transport.h"
#include "device/report_buffers.h"
#include "firmware/firmware_image.h"

namespace kt17::bench {

using Seconds = std::chrono::duration<double>;

constexpr int kBlocks = 6656;

// One set+get pair per block through an open handle: the cheapest exchange
// the protocol has (read cells, no side effect, one get that finds the
// command finished).
inline Seconds TimeFeaturePairs(HidDevice& handle) {
    std::array<std::uint8_t, kReportLength> out{};
    std::array<std::uint8_t, kReportLength> in{};
    out[report::Code] = 71;
    out[report::Arg2] = 254;
    out[report::Arg3] = 1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlocks; ++i) {
        handle.setFeature(out);
        in[0] = 0;
        handle.getFeature(in);
    }
    return std::chrono::steady_clock::now() - start;
}

// kt17ctl update (update --all for more than one instrument), its output
// going to a pipe (JSON events); a failed update ends the benchmark.
inline Seconds TimeKt17ctlUpdate(HidBackend& backend, Pause& pause, int instruments, const char* benchmark) {
    cli::Interrupt interrupt;
    std::ostringstream out;
    std::ostringstream err;
    const cli::CliEnvironment environment{.backend = backend,
                                          .pause = pause,
                                          .out = out,
                                          .err = err,
                                          .interrupt = interrupt,
                                          .image = FirmwareImage()};
    const std::vector<std::string> arguments =
        instruments == 1 ? std::vector<std::string>{"update"} : std::vector<std::string>{"update", "--all"};
    const auto start = std::chrono::steady_clock::now();
    const int code = cli::RunKt17ctl(arguments, environment);
    const Seconds elapsed = std::chrono::steady_clock::now() - start;
    if (code != 0) {
        std::fprintf(stderr, "%s: update ended with %d\n%s%s", benchmark, code, out.str().c_str(), err.str().c_str());
        std::exit(1);
    }
    return elapsed;
}

}  // namespace kt17::bench

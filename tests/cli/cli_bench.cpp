/*
 * Builds the environment kt17ctl runs in from the bench's own members, and wraps plugging, running
 * and reading the results. Plugging records an instrument in the plugged list, a run goes through
 * RunKt17ctl over the same backend, and the output gathers in the bench's streams from one run to
 * the next.
 */
#include "tests/cli/cli_bench.h"

#include <algorithm>

#include "cli/commands.h"
#include "firmware/firmware_image.h"
#include "status/status_texts.h"

namespace kt17::cli::test {

CliBench::CliBench()
    : environment{.backend = backend,
                  .pause = pause,
                  .out = out,
                  .err = err,
                  .interrupt = interrupt,
                  .image = FirmwareImage(),
                  .imageIsSynthetic = FirmwareImageIsSynthetic()} {
    environment.redrawInterval = std::chrono::milliseconds(0);
    environment.watchInterval = std::chrono::milliseconds(1);
}

CliBench::Plugged& CliBench::plugInstrument(sim::SimPlugOptions options) {
    auto instrument = std::make_shared<sim::SimInstrument>();
    // Taken before the push, so the first instrument plugged gets 0x40 and the second 0x41.
    instrument->serial[11] = static_cast<std::uint8_t>(0x40 + plugged.size());
    const auto plug = backend.plug(0xFF4D, 0xF524, instrument, options);
    plugged.push_back(Plugged{instrument, plug, backend.info(plug).path, SerialText(instrument->serial)});
    return plugged.back();
}

CliBench::Plugged& CliBench::plugInstrument(std::shared_ptr<sim::SimInstrument> instrument) {
    const auto plug = backend.plug(0xFF4D, 0xF524, instrument);
    // The serial bytes stay as they came, so a replugged instrument is recognised as the same one.
    plugged.push_back(Plugged{instrument, plug, backend.info(plug).path, SerialText(instrument->serial)});
    return plugged.back();
}

int CliBench::run(std::vector<std::string> arguments) { return RunKt17ctl(arguments, environment); }

std::vector<std::string> CliBench::outLines() const {
    std::vector<std::string> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

bool CliBench::flashEqualsImage(const sim::SimInstrument& instrument) {
    const auto image = FirmwareImage();
    // Bytes outside the image's range are not compared.
    const auto flash = instrument.flash().subspan(static_cast<std::size_t>(kFirstAddress), image.size());
    return std::equal(flash.begin(), flash.end(), image.begin(), image.end());
}

}  // namespace kt17::cli::test

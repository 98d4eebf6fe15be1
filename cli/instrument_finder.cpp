/*
 * Lists the attached instruments, opens one as a session and picks the one a command means.
 * ChooseInstrument() starts from the filtered list and tries the cheapest match first: the only
 * instrument, then an exact path, then serial numbers, which have to be read from each instrument.
 * Every path ends in a Chosen that holds either a session or an exit code with its message.
 */
#include "cli/instrument_finder.h"

#include "device/discovery.h"
#include "record/ascii_case.h"

namespace kt17::cli {

std::vector<HidDeviceInfo> AttachedInstruments(HidBackend& backend) {
    std::vector<HidDeviceInfo> instruments;
    // A non-const reference, so that a match can be moved out of the list instead of copied.
    for (HidDeviceInfo& device : backend.enumerate()) {
        if (device.identified && device.vendorId == Discovery::kVendorId &&
            device.productId == Discovery::kProductId) {
            instruments.push_back(std::move(device));
        }
    }
    return instruments;
}

Opening OpenInstrument(const CliEnvironment& environment, const HidDeviceInfo& info) {
    Opening opening;
    opening.info = info;
    OpenedDevice opened = environment.backend.openTelling(info);
    opening.failure = opened.failure;
    if (opened.device) {
        // The session takes over the opened handle; the backend, pause and image stay the
        // environment's.
        opening.session = std::make_unique<InstrumentSession>(environment.backend, info, std::move(opened.device),
                                                              environment.pause, environment.image);
    } else if (opening.failure == OpenFailure::None) {
        // Keeps the rule that an Opening without a session always carries a reason, even when the
        // backend gave neither a device nor a failure.
        opening.failure = OpenFailure::Unavailable;
    }
    return opening;
}

bool SameSerial(const std::string& shown, const std::string& asked) {
    // An instrument that gave no serial matches nothing, not even an empty name.
    return !shown.empty() && EqualsIgnoringAsciiCase(shown, asked);
}

std::string BusyMessage(const std::string& path) {
    return "Прибор " + path + " занят другой программой (окном программы обновления или другим kt17ctl); "
           "kt17ctl его не трогает";
}

std::string UnavailableMessage(const std::string& path) {
    return "Прибор " + path + " не открывается: нет доступа к устройству или оно уже отключено";
}

namespace {

Chosen Refusal(ExitCode code, std::string message) {
    Chosen chosen;
    chosen.problem = code;
    chosen.message = std::move(message);
    return chosen;
}

Chosen FromOpening(Opening opening) {
    if (opening.session) {
        Chosen chosen;
        chosen.session = std::move(opening.session);
        return chosen;
    }
    if (opening.failure == OpenFailure::Busy) return Refusal(ExitCode::InstrumentBusy, BusyMessage(opening.info.path));
    return Refusal(ExitCode::Failure, UnavailableMessage(opening.info.path));
}

}  // namespace

Chosen ChooseInstrument(const CliEnvironment& environment, const std::optional<std::string>& name) {
    const std::vector<HidDeviceInfo> attached = AttachedInstruments(environment.backend);
    if (attached.empty()) return Refusal(ExitCode::NoInstrument, "Подключите устройство");
    if (!name) {
        // With several attached and no name, nothing is opened: the user has to choose.
        if (attached.size() > 1) {
            return Refusal(ExitCode::UsageError, "Подключено приборов: " + std::to_string(attached.size()) +
                                                     "; укажите один параметром --device СЕРИЙНЫЙ_НОМЕР|ПУТЬ");
        }
        return FromOpening(OpenInstrument(environment, attached.front()));
    }
    // Paths are compared before any instrument is opened, so naming a path never disturbs the
    // others.
    for (const HidDeviceInfo& info : attached) {
        if (info.path == *name) return FromOpening(OpenInstrument(environment, info));
    }
    int busy = 0;
    for (const HidDeviceInfo& info : attached) {
        // An instrument that does not match loses its session at the end of its pass, before the
        // next one is opened.
        Opening opening = OpenInstrument(environment, info);
        if (!opening.session) {
            if (opening.failure == OpenFailure::Busy) ++busy;
            continue;
        }
        InstrumentStatus status = opening.session->poll();
        if (SameSerial(status.serial, *name)) {
            Chosen chosen;
            chosen.session = std::move(opening.session);
            // The tick that read the serial is handed on, so the caller need not poll again for a
            // first status.
            chosen.firstStatus = std::move(status);
            return chosen;
        }
    }
    // A busy instrument could be the named one, so its presence changes the answer. With three
    // attached, one busy and two free with other serials, busy is 1 and the result is
    // InstrumentBusy; with none busy it is NoInstrument. Instruments that failed to open for
    // another reason are not counted.
    if (busy > 0) {
        return Refusal(ExitCode::InstrumentBusy, "Прибор " + *name + " не найден среди свободных; заняты другой "
                                                 "программой: " + std::to_string(busy));
    }
    return Refusal(ExitCode::NoInstrument, "Прибор " + *name + " не найден");
}

}  // namespace kt17::cli

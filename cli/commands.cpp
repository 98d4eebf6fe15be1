/*
 * Carries out one kt17ctl command line and turns its outcome into the process exit code. The
 * arguments are parsed first, then a single switch hands the options to the chosen command, and
 * exceptions thrown by a command end up as a message and a failure code. Listing opens each
 * attached instrument in turn, while the status commands let ChooseInstrument pick one and hold
 * its session as long as they read from it. Results are written through one Console, as text or,
 * with the JSON option, as one object per line.
 */
#include "cli/commands.h"

#include <exception>
#include <memory>
#include <optional>

#include "cli/console.h"
#include "cli/exit_code.h"
#include "cli/help_text.h"
#include "cli/history_command.h"
#include "cli/instrument_finder.h"
#include "cli/json_line.h"
#include "cli/options.h"
#include "cli/status_format.h"
#include "cli/update_command.h"
#include "kt17_version.h"
#include "record/sha256.h"

namespace kt17::cli {
namespace {

constexpr const char* kConnected = "Квирон КТ-17 подключен";
constexpr const char* kDisconnected = "Квирон КТ-17 отключен";
constexpr const char* kConnectDevice = "Подключите устройство";

ExitCode Version(const Options& options, const CliEnvironment& environment, Console& console) {
    // Hashed afresh from the bytes in the environment, so the printed digest describes the image
    // this program was actually given.
    const std::string digest = Sha256Hex(environment.image);
    if (options.json) {
        console.line(JsonLine().text("program", "kt17ctl").text("version", KT17_VERSION_STRING)
                         .text("image_sha256", digest).number("image_size", static_cast<std::int64_t>(environment.image.size()))
                         .flag("image_synthetic", environment.imageIsSynthetic).str());
        return ExitCode::Success;
    }
    console.line(std::string("kt17ctl ") + KT17_VERSION_STRING);
    console.line("Образ прошивки: SHA-256 " + digest);
    console.line(environment.imageIsSynthetic
                     ? "Образ синтетический, тестовый: эта сборка приборы не обновляет"
                     : "Образ производителя");
    return ExitCode::Success;
}

// A line of list's or --watch's JSON that is an event and not an instrument.
void Event(Console& console, const char* event, const std::string& path, const std::string& message) {
    JsonLine line;
    line.text("event", event);
    if (path.empty()) {
        // An unknown path is written as null and not left out, so each event line carries the same
        // three members: event, path and message.
        line.null("path");
    } else {
        line.text("path", path);
    }
    console.line(line.text("message", message).str());
}

// The event name reaches only JSON readers; in text the message must say by itself what happened,
// with the path in front when there is one.
void Tell(Console& console, bool json, const char* event, const std::string& path, const std::string& message) {
    if (json) {
        Event(console, event, path, message);
    } else {
        console.line(path.empty() ? message : path + ": " + message);
    }
}

// The block flag affects text alone, since JSON stays on one line. A single status asks for the
// block form; list and watch, which print many, ask for the line form.
void ShowStatus(Console& console, bool json, const char* event, const InstrumentStatus& status, bool block) {
    if (json) {
        JsonLine line;
        line.text("event", event);
        AddStatusMembers(line, status);
        console.line(line.str());
    } else {
        console.line(block ? StatusBlock(status) : StatusLine(status));
    }
}

ExitCode List(const Options& options, const CliEnvironment& environment, Console& console) {
    const auto attached = AttachedInstruments(environment.backend);
    if (attached.empty()) {
        if (options.json) {
            Event(console, "absent", "", kConnectDevice);
        } else {
            console.error(kConnectDevice);
        }
        return ExitCode::NoInstrument;
    }
    // These counts decide the exit code once all instruments were tried. One answer is enough for
    // success, even beside a busy instrument; with no answer, a single busy one gives
    // InstrumentBusy, and otherwise the result is Failure.
    int answered = 0;
    int busy = 0;
    for (const HidDeviceInfo& info : attached) {
        Opening opening = OpenInstrument(environment, info);
        if (!opening.session) {
            const bool isBusy = opening.failure == OpenFailure::Busy;
            if (isBusy) ++busy;
            const std::string message = isBusy ? BusyMessage(info.path) : UnavailableMessage(info.path);
            if (options.json) {
                Event(console, isBusy ? "busy" : "unavailable", info.path, message);
            } else {
                console.line(message);
            }
            // An instrument that cannot be opened is reported and passed over, so the ones after
            // it are still listed.
            continue;
        }
        const InstrumentStatus status = opening.session->poll();
        opening.session.reset();  // given back before the next one is read
        if (status.answered()) ++answered;
        ShowStatus(console, options.json, "instrument", status, false);
    }
    if (answered > 0) return ExitCode::Success;
    return busy > 0 ? ExitCode::InstrumentBusy : ExitCode::Failure;
}

// A usage error is told as plain text even when JSON was asked for. Among the other problems JSON
// distinguishes only busy; whatever else comes here is reported as absent.
void Refuse(Console& console, bool json, const Chosen& chosen) {
    if (chosen.problem == ExitCode::UsageError) {
        console.error("kt17ctl: " + chosen.message);
    } else if (json) {
        Event(console, chosen.problem == ExitCode::InstrumentBusy ? "busy" : "absent", "", chosen.message);
    } else {
        console.error(chosen.message);
    }
}

// status --watch: a polling tick every interval until Ctrl+C; an instrument
// that goes is looked for again at every tick, and read afresh when back.
ExitCode Watch(const Options& options, const CliEnvironment& environment, Console& console) {
    std::unique_ptr<InstrumentSession> session;
    // Remembers which refusal the user has already seen, so that waiting for an instrument does
    // not repeat the same message at every interval.
    enum class Told { Nothing, Absent, Busy } told = Told::Nothing;
    do {
        if (session) {
            const InstrumentStatus status = session->poll();
            if (session->removed()) {
                session.reset();
                // The path is taken from the status just read because the session is already gone
                // here.
                Tell(console, options.json, "unplugged", status.path, kDisconnected);
                // The unplugged message has already said that the instrument is missing, so the
                // next search that finds none stays silent; finding it busy would still be told.
                told = Told::Absent;
            } else {
                ShowStatus(console, options.json, "status", status, false);
            }
            // In a do-while loop, continue jumps to the condition, so the interval is still waited
            // out and an interrupt still noticed before the next tick.
            continue;
        }
        Chosen chosen = ChooseInstrument(environment, options.device);
        if (chosen.session) {
            session = std::move(chosen.session);
            Tell(console, options.json, "connected", session->info().path, kConnected);
            told = Told::Nothing;
            // Choosing may already have read a status; that one is shown in place of a second
            // poll. The fallback polls through session, since chosen.session was moved from above.
            ShowStatus(console, options.json, "status", chosen.firstStatus ? *chosen.firstStatus : session->poll(),
                       false);
        } else if (chosen.problem == ExitCode::UsageError) {
            // Absent and busy instruments are waited for, but a usage error ends the watch at
            // once.
            Refuse(console, options.json, chosen);
            return ExitCode::UsageError;
        } else {
            const Told now = chosen.problem == ExitCode::InstrumentBusy ? Told::Busy : Told::Absent;
            // Only a change is told: ticks that find absent, absent, busy, absent print three
            // messages, the second being dropped.
            if (told != now) Refuse(console, options.json, chosen);
            told = now;
        }
    } while (!environment.interrupt.waitFor(environment.watchInterval));
    // An interrupt is the normal way to end a watch, so it counts as success whether or not an
    // instrument was ever found.
    return ExitCode::Success;
}

ExitCode Status(const Options& options, const CliEnvironment& environment, Console& console) {
    if (options.watch) return Watch(options, environment, console);
    Chosen chosen = ChooseInstrument(environment, options.device);
    if (!chosen.session) {
        Refuse(console, options.json, chosen);
        return chosen.problem;
    }
    const InstrumentStatus status = chosen.firstStatus ? *chosen.firstStatus : chosen.session->poll();
    ShowStatus(console, options.json, "status", status, true);
    // The status is printed either way; the exit code lets a script tell an instrument that
    // answered from one that was opened but stayed silent.
    return status.answered() ? ExitCode::Success : ExitCode::Failure;
}

ExitCode Run(const Options& options, const CliEnvironment& environment, Console& console) {
    switch (options.command) {
    case Command::Help: console.line(HelpText()); return ExitCode::Success;
    case Command::Version: return Version(options, environment, console);
    case Command::List: return List(options, environment, console);
    case Command::Status: return Status(options, environment, console);
    case Command::Update: return RunUpdate(options, environment, console);
    case Command::History: return RunHistory(options, environment, console);
    }
    // Each listed command returns from its case, so this is reached only by a value outside them.
    return ExitCode::UsageError;
}

}  // namespace

int RunKt17ctl(const std::vector<std::string>& arguments, const CliEnvironment& environment) {
    Console console(environment.out, environment.err);
    const ParsedOptions parsed = ParseOptions(arguments);
    if (!parsed.options) {
        // Bad arguments end here, before a command runs and so before an instrument is looked for.
        console.error("kt17ctl: " + parsed.error + "\nСправка: kt17ctl --help");
        return ToInt(ExitCode::UsageError);
    }
    try {
        return ToInt(Run(*parsed.options, environment, console));
    } catch (const std::exception& error) {
        console.error(std::string("kt17ctl: внутренняя ошибка: ") + error.what());
    } catch (...) {
        // Catches thrown values not derived from std::exception, which carry no text to show; both
        // handlers then fall through to the same failure code.
        console.error("kt17ctl: внутренняя ошибка");
    }
    return ToInt(ExitCode::Failure);
}

}  // namespace kt17::cli

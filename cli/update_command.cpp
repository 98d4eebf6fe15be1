/*
 * Runs the update command: opens the chosen instrument or every attached one, gives each a row and
 * a record writer, updates them and reduces their exit codes to one. Each target goes through
 * UpdateGuarded to UpdateOne, which polls until the update is offered, runs it and polls once more
 * after a success. Instruments refused at opening become no target, yet their codes count in an
 * --all run. With --all the threads share the reporter, console and environment, so rows and
 * records are set up before the first thread starts.
 */
#include "cli/update_command.h"

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/instrument_finder.h"
#include "cli/update_outcome_text.h"
#include "cli/update_reporter.h"
#include "firmware/firmware_image.h"
#include "kt17_version.h"
#include "record/update_journal.h"
#include "record/update_record.h"

namespace kt17::cli {
namespace {

// Ticks the window may need before its button is enabled: the first one
// ends early when the serial read answers with status 1.
constexpr int kTicksToOffer = 3;

// One opened instrument on its way through the update. The session is given only a raw pointer to
// the journal, so the target owns both; as both live on the heap, moving a Target leaves that
// pointer valid. firstStatus stays empty with --all, where UpdateOne has to poll for it.
struct Target {
    std::unique_ptr<InstrumentSession> session;
    std::optional<InstrumentStatus> firstStatus;
    std::size_t row = 0;
    std::unique_ptr<UpdateJournal> journal;  // this session's writer of the service record
};

// Each session writes the service record, as the window does, with kt17ctl
// as the program; a record that cannot be written is said on stderr and
// changes nothing else.
void KeepRecord(Target& target, const CliEnvironment& environment, Console& console) {
    // With no record configured the journal stays null and the session is given none.
    if (!environment.record) return;
    target.journal = std::make_unique<UpdateJournal>(*environment.record, kProgramCli, KT17_VERSION_STRING,
                                                     environment.image);
    // Copied, so that the callback holds its own path and does not reach back into the session.
    const std::string path = target.session->info().path;
    target.journal->onWriteFailed = [&console, path](const HistoryStatus& status) {
        console.error("kt17ctl: " + path + ": " + status.text());
    };
    target.session->setRecord(target.journal.get());
}

// The reason word of a refused event. The default covers the plain Failure of an instrument that
// could not be opened.
const char* RefusalReason(ExitCode code) {
    switch (code) {
    case ExitCode::NoInstrument: return "no_instrument";
    case ExitCode::InstrumentBusy: return "busy";
    case ExitCode::TestImageRefused: return "test_image";
    default: return "unavailable";
    }
}

ExitCode UpdateOne(Target& target, const CliEnvironment& environment, UpdateReporter& reporter) {
    InstrumentSession& session = *target.session;
    const std::string& path = session.info().path;
    // As in the window: a polling tick offers the update before it can start.
    std::optional<InstrumentStatus> status = target.firstStatus;
    // Makes no poll if the first status is there and the update is already offered, otherwise up
    // to kTicksToOffer. A missing status forces a poll even when the update is offered, because
    // started() below needs one; unless removal ends the loop, status is set after it.
    for (int tick = 0; (!status || !session.updateOffered()) && tick < kTicksToOffer && !session.removed(); ++tick) {
        status = session.poll();
    }
    // Asked before updateOffered(), so that an unplugged instrument is reported as disconnected
    // and not as one that does not answer.
    if (session.removed()) {
        reporter.refused(target.row, path, "no_instrument", ExitCode::NoInstrument, path + ": Квирон КТ-17 отключен");
        return ExitCode::NoInstrument;
    }
    if (!session.updateOffered()) {
        reporter.refused(target.row, path, "no_answer", ExitCode::Failure,
                         path + ": прибор не отвечает, обновление не начато");
        return ExitCode::Failure;
    }
    reporter.started(target.row, *status);
    const std::size_t row = target.row;
    UpdateListener listener;
    listener.logLine = [&reporter, row](const std::string& line) { reporter.logLine(row, line); };
    listener.progress = [&reporter, row](int blocks) { reporter.progress(row, blocks); };
    // Every session is given the same interrupt, so raising it once reaches all the updates that
    // are running.
    const UpdateResult result = session.update(environment.interrupt, listener);
    std::optional<InstrumentStatus> after;
    // The window's next tick shows the new firmware; so does kt17ctl's.
    if (result.end.outcome == UpdateOutcome::Success && !session.removed()) after = session.poll();
    reporter.ended(target.row, result, after);
    return OutcomeExitCode(result);
}

// Turns an exception into a line on stderr and ExitCode::Failure. With --all this runs at the top
// of a std::thread, where an escaping exception would call std::terminate and cut off the other
// instruments' updates as well.
ExitCode UpdateGuarded(Target& target, const CliEnvironment& environment, UpdateReporter& reporter,
                       Console& console) {
    try {
        return UpdateOne(target, environment, reporter);
    } catch (const std::exception& error) {
        console.error("kt17ctl: " + target.session->info().path + ": внутренняя ошибка: " + error.what());
    } catch (...) {
        console.error("kt17ctl: " + target.session->info().path + ": внутренняя ошибка");
    }
    return ExitCode::Failure;
}

}  // namespace

ExitCode RunUpdate(const Options& options, const CliEnvironment& environment, Console& console) {
    // Without a terminal the output is JSON even if not asked for, since the board's rows are
    // redrawn with cursor movements that only a terminal understands.
    const bool json = options.json || !environment.terminal;
    UpdateReporter reporter(console, json, environment.clock, environment.redrawInterval);
    // Tested before any instrument is looked for or opened, so a locked image leaves them all
    // untouched.
    if (environment.updateLocked) {
        reporter.refused(std::nullopt, "", RefusalReason(ExitCode::TestImageRefused), ExitCode::TestImageRefused,
                         kTestImageRefusal);
        return ExitCode::TestImageRefused;
    }

    std::vector<Target> targets;
    std::vector<ExitCode> codes;  // of every instrument, the refused ones first
    if (options.all) {
        const std::vector<HidDeviceInfo> attached = AttachedInstruments(environment.backend);
        if (attached.empty()) {
            reporter.refused(std::nullopt, "", "no_instrument", ExitCode::NoInstrument, "Подключите устройство");
            return ExitCode::NoInstrument;
        }
        for (const HidDeviceInfo& info : attached) {
            Opening opening = OpenInstrument(environment, info);
            if (opening.session) {
                targets.push_back(Target{std::move(opening.session), std::nullopt, 0, nullptr});
                continue;
            }
            // Only Busy has a code of its own; any other failure to open counts as Failure. Either
            // way the loop goes on to the next instrument.
            const bool busy = opening.failure == OpenFailure::Busy;
            const ExitCode code = busy ? ExitCode::InstrumentBusy : ExitCode::Failure;
            reporter.refused(std::nullopt, info.path, RefusalReason(code), code,
                             busy ? BusyMessage(info.path) : UnavailableMessage(info.path));
            codes.push_back(code);
        }
    } else {
        Chosen chosen = ChooseInstrument(environment, options.device);
        if (!chosen.session) {
            // A usage error goes to stderr as plain text even in JSON mode, without a refused
            // event.
            if (chosen.problem == ExitCode::UsageError) {
                console.error("kt17ctl: " + chosen.message);
            } else {
                reporter.refused(std::nullopt, options.device.value_or(""), RefusalReason(chosen.problem),
                                 chosen.problem, chosen.message);
            }
            return chosen.problem;
        }
        targets.push_back(Target{std::move(chosen.session), std::move(chosen.firstStatus), 0, nullptr});
    }
    // From here targets no longer grows, so the references that the threads take to its elements
    // stay valid until the joins.
    for (Target& target : targets) {
        target.row = reporter.addRow(target.session->info().path);
        KeepRecord(target, environment, console);
    }

    // Sized in advance so that each thread writes only its own element and needs no lock. The
    // element is read after the join.
    std::vector<ExitCode> results(targets.size(), ExitCode::Failure);
    if (!options.all) {
        // There is exactly one target here, as the branch above either added one or returned.
        results[0] = UpdateGuarded(targets[0], environment, reporter, console);
    } else {
        // Each instrument on its own thread with its own session: one that
        // fails or goes never holds up or disturbs another.
        std::vector<std::thread> threads;
        threads.reserve(targets.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            threads.emplace_back([&, i] { results[i] = UpdateGuarded(targets[i], environment, reporter, console); });
        }
        for (std::thread& thread : threads) thread.join();
    }
    codes.insert(codes.end(), results.begin(), results.end());
    targets.clear();  // every instrument given back before the end is told

    // Without --all codes holds the single result, which is the program's own exit code; the
    // summary belongs to --all.
    if (!options.all) return codes.front();
    int succeeded = 0;
    bool brokenOff = false;
    for (const ExitCode code : codes) {
        if (code == ExitCode::Success) ++succeeded;
        if (code == ExitCode::BrokenOff) brokenOff = true;
    }
    // Success needs every instrument, the refused ones included: Success and InstrumentBusy
    // together give SomeOfAllFailed. One broken-off update outweighs other failures, so Success,
    // BlockFailed and BrokenOff give BrokenOff. codes cannot be empty here, since an empty listing
    // returned earlier.
    const ExitCode overall = succeeded == static_cast<int>(codes.size()) ? ExitCode::Success
                             : brokenOff                                  ? ExitCode::BrokenOff
                                                                          : ExitCode::SomeOfAllFailed;
    reporter.summary(static_cast<int>(codes.size()), succeeded, overall);
    return overall;
}

}  // namespace kt17::cli

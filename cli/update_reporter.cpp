/*
 * Reports the course of updates either as JSON lines or as a board of progress rows with messages
 * above it. Every reporting method holds mutex_ from start to end, which lets several update
 * threads share one reporter and serialises the calls to the board, which has no lock. For one row
 * the order is addRow, started, progress and log lines, then ended; refused may take the place of
 * all that follows addRow, or come without a row. rows_ and the board grow together, so one index
 * serves both.
 */
#include "cli/update_reporter.h"

#include <cstdio>

#include "cli/json_line.h"
#include "cli/status_format.h"
#include "cli/update_outcome_text.h"

namespace kt17::cli {
namespace {

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

std::string MinutesSeconds(double seconds) {
    // Rounds to the nearest second, so 89.6 becomes 90 and is shown as "1:30". A negative duration
    // is shown as "0:00".
    const long whole = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The last digits of a serial number tell instruments on one bench apart.
std::string ShortSerial(const std::string& serial) {
    if (serial.size() <= 10) return serial;
    // Keeps the last ten characters: "123456789012" becomes "…3456789012".
    return "…" + serial.substr(serial.size() - 10);
}

}  // namespace

UpdateReporter::UpdateReporter(Console& console, bool json, Clock clock, std::chrono::milliseconds redrawInterval)
    : console_(console), json_(json), clock_(std::move(clock)), redrawInterval_(redrawInterval), board_(console) {}

std::size_t UpdateReporter::addRow(const std::string& path) {
    const std::lock_guard lock(mutex_);
    // The -1 equals no percentage, so the first progress event goes out whatever its percent. The
    // start time stays at its default value, by which ended() recognises an update that never
    // started.
    rows_.push_back(Row{path, {}, {}, -1});
    // Only stores the row; it reaches the screen with the next draw or message.
    board_.addRow(path + "  ждёт");
    return rows_.size() - 1;
}

// Takes no lock itself: its callers already hold mutex_, which keeps lines from different threads
// in order.
void UpdateReporter::emit(const std::string& jsonLine) { console_.line(jsonLine); }

// In JSON mode this is one event, with or without a row. On a terminal a refusal with a row
// changes that row and puts the message above the board, while one without a row goes to stderr
// and leaves the board alone.
void UpdateReporter::refused(std::optional<std::size_t> row, const std::string& path, const char* reason,
                             ExitCode code, const std::string& message) {
    const std::lock_guard lock(mutex_);
    if (json_) {
        JsonLine line;
        line.text("event", "refused");
        if (path.empty()) {
            line.null("path");
        } else {
            line.text("path", path);
        }
        emit(line.text("reason", reason).number("exit_code", ToInt(code)).text("message", message).str());
    } else if (row) {
        board_.setRow(*row, path + "  не обновлялся");
        board_.message(message);
    } else {
        console_.error(message);
    }
}

void UpdateReporter::started(std::size_t row, const InstrumentStatus& before) {
    const std::lock_guard lock(mutex_);
    Row& entry = rows_.at(row);
    entry.serial = before.serial;
    // The zero point for elapsed and remaining time. Reading the clock here leaves the polls
    // before the update out of the count.
    entry.start = clock_();
    if (json_) {
        JsonLine line;
        line.text("event", "start");
        AddStatusMembers(line, before);
        line.number("total_blocks", BlocksPerUpdate());
        emit(line.str());
        return;
    }
    // The row is changed before the messages, because each message redraws all rows and so shows
    // the new text without a separate draw().
    board_.setRow(row, progressText(entry, 0, entry.start));
    board_.message(StatusLine(before));
    board_.message(entry.path + ": обновление начато");
    lastDraw_ = entry.start;
}

void UpdateReporter::logLine(std::size_t row, const std::string& text) {
    const std::lock_guard lock(mutex_);
    const Row& entry = rows_.at(row);
    if (json_) {
        emit(JsonLine().text("event", "log").text("path", entry.path).text("text", text).str());
    } else {
        board_.message(entry.path + ": " + text);
    }
}

// The remaining time assumes that the blocks to come take as long on average as those done. With
// 1664 of 6656 blocks after 60 seconds the row shows 25%, "1:00" elapsed and 60 / 1664 * 4992 =
// 180 seconds, "3:00", remaining. At zero blocks there is no average to divide by, so that part is
// left out.
std::string UpdateReporter::progressText(const Row& row, int blocks, std::chrono::steady_clock::time_point now) const {
    const int total = BlocksPerUpdate();
    const double elapsed = Seconds(now - row.start);
    std::string text = row.path + "  " + ShortSerial(row.serial) + "  " + std::to_string(blocks) + "/" +
                       std::to_string(total) + "  " + std::to_string(blocks * 100 / total) + "%  прошло " +
                       MinutesSeconds(elapsed);
    if (blocks > 0) text += "  осталось " + MinutesSeconds(elapsed / blocks * (total - blocks));
    return text;
}

void UpdateReporter::progress(std::size_t row, int blocks) {
    const std::lock_guard lock(mutex_);
    Row& entry = rows_.at(row);
    const int total = BlocksPerUpdate();
    // Rounds down, so 100 is reached only with the last block: 6655 * 100 / 6656 is 99. The step
    // from 0 to 1 comes at block 67.
    const int percent = blocks * 100 / total;
    if (json_) {
        // One event per whole percent: a bench script sees the update move
        // without reading six thousand lines.
        if (percent == entry.lastPercent) return;
        entry.lastPercent = percent;
        const double elapsed = Seconds(clock_() - entry.start);
        emit(JsonLine().text("event", "progress").text("path", entry.path).number("blocks", blocks)
                 .number("total_blocks", total).number("percent", percent).decimal("elapsed_s", elapsed, 1)
                 .decimal("remaining_s", elapsed / blocks * (total - blocks), 1).str());
        return;
    }
    const auto now = clock_();
    // Stored on every call, even when no draw follows, so that a redraw caused by another row or
    // by a message shows the latest count.
    board_.setRow(row, progressText(entry, blocks, now));
    // lastDraw_ is shared by all rows, so the interval limits the whole board and not each
    // instrument. The last block is drawn regardless; otherwise the row could stay short of the
    // full count until the next redraw.
    if (now - lastDraw_ >= redrawInterval_ || blocks == total) {
        board_.draw();
        lastDraw_ = now;
    }
}

void UpdateReporter::ended(std::size_t row, const UpdateResult& result, const std::optional<InstrumentStatus>& after) {
    const std::lock_guard lock(mutex_);
    const Row& entry = rows_.at(row);
    // Without a start time the difference would be the clock's whole reading, so an update that
    // never started counts as 0 seconds.
    const double elapsed = entry.start == std::chrono::steady_clock::time_point{} ? 0.0 : Seconds(clock_() - entry.start);
    const std::string message = OutcomeMessage(result);
    if (json_) {
        JsonLine line;
        line.text("event", "end").text("path", entry.path).text("outcome", OutcomeKey(result));
        const std::string reason = ReasonKey(result);
        if (reason.empty()) {
            line.null("reason");
        } else {
            line.text("reason", reason);
        }
        line.number("exit_code", ToInt(OutcomeExitCode(result))).number("blocks", result.end.blocksWritten)
            .number("total_blocks", BlocksPerUpdate());
        if (result.end.failedAddress) {
            line.text("address", BlockAddressText(*result.end.failedAddress));
        } else {
            line.null("address");
        }
        line.decimal("elapsed_s", elapsed, 1).text("message", message);
        emit(line.str());
        // The status read after the update is an event of its own and follows the end event, so
        // the end event has the same members with or without it.
        if (after) {
            JsonLine status;
            status.text("event", "status");
            AddStatusMembers(status, *after);
            emit(status.str());
        }
        return;
    }
    // Set before the message, whose redraw then shows the final row.
    board_.setRow(row, entry.path + "  " + ShortSerial(entry.serial) + "  " + OutcomeBrief(result) + "  (" +
                           MinutesSeconds(elapsed) + ")");
    // A success has said so in its log already.
    board_.message(entry.path + ": " +
                   (result.end.outcome == UpdateOutcome::Success ? "обновление закончено за " + MinutesSeconds(elapsed)
                                                                 : message));
    if (after) board_.message(StatusLine(*after));
    // The messages have just redrawn the board, so the other rows' progress waits a full interval
    // before drawing again.
    lastDraw_ = clock_();
}

void UpdateReporter::summary(int instruments, int succeeded, ExitCode code) {
    const std::lock_guard lock(mutex_);
    if (json_) {
        emit(JsonLine().text("event", "summary").number("instruments", instruments).number("succeeded", succeeded)
                 .number("exit_code", ToInt(code)).str());
    } else {
        // The board leaves the cursor under its last row, so this line lands beneath the rows and
        // they stay on the screen.
        console_.line("Обновлено приборов: " + std::to_string(succeeded) + " из " + std::to_string(instruments));
    }
}

}  // namespace kt17::cli

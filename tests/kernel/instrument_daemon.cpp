/*
 * Plays the instrument as a uhid device for the real kernel and takes text commands that plug,
 * unplug and inspect it. serveKernel drains the queued kernel events and passes set and get
 * reports to the simulated instrument, whose answers go back as uhid replies. A scripted unplug is
 * armed by command, becomes due in the block hook while a set is being handled, and is carried out
 * after a set or get has been answered. The frame and event records span every plug, while some
 * counters start again with each one.
 */
#include "tests/kernel/instrument_daemon.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace kt17::kernel {
namespace {

constexpr std::size_t kCodeByte = 24;
constexpr std::uint8_t kReadSerial = 9;
constexpr std::uint8_t kReadVersion = 75;
constexpr std::uint16_t kFirmwareStateCell = 254;

// Two uppercase digits for each byte without separators, so 0A FF becomes "0AFF".
std::string hex(const sim::SimInstrument::Frame& bytes) {
    std::string text;
    char digits[3];
    for (const auto byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// Written whole or not at all, so a reader never sees half a file.
bool writeFile(const std::string& path, const std::string& contents) {
    // The partial file sits beside its target, because rename replaces a file in one step only
    // within one filesystem. The inner scope closes the stream before the rename.
    const std::string partial = path + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << contents;
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

InstrumentDaemon::InstrumentDaemon(UhidProfile profile) : profile_(std::move(profile)) {
    // The hook runs inside onSetFeature, before the kernel has its reply, so it only marks the
    // unplug as due. Disarming unplugPoint_ makes each command fire once.
    instrument_.onBlockWritten([this](int blocks) {
        if (unplugPoint_ != UnplugPoint::None && blocks == unplugAtBlock_) {
            unplugDue_ = unplugPoint_;
            unplugPoint_ = UnplugPoint::None;
        }
    });
}

long long InstrumentDaemon::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

// Gives lines such as "1520 plug 2": milliseconds since the start, the event, the number of the
// current plug.
void InstrumentDaemon::note(const std::string& what) {
    events_.push_back(std::to_string(now()) + " " + what + " " + std::to_string(plugs_));
}

// The counters change only once create has returned, and plugs_ rises before the note, so the plug
// event carries its own number. Frames, events and the instrument's state carry over from earlier
// plugs.
void InstrumentDaemon::plug() {
    uhid_.create(profile_);
    ++plugs_;
    opens_ = 0;
    gets_ = 0;
    serialAsked_ = false;
    statusShown_ = false;
    note("plug");
}

void InstrumentDaemon::unplug() {
    if (!uhid_.created()) return;
    uhid_.destroy();
    // A due unplug left standing would pull the next plug's device after its first matching
    // request. A point still armed in unplugPoint_ is kept.
    unplugDue_ = UnplugPoint::None;
    note("unplug");
}

void InstrumentDaemon::onSetReport(const uhid_set_report_req& request) {
    // A request queued before the device went was failed by the kernel
    // already; it never reached the instrument.
    if (!uhid_.created()) return;
    if (request.rtype != UHID_FEATURE_REPORT) {
        uhid_.replySet(request.id, EIO);
        return;
    }
    const std::size_t size = std::min<std::size_t>(request.size, UHID_DATA_MAX);
    const std::span<const std::uint8_t> report(request.data, size);
    // Stamped before the instrument handles it, and recorded even when refused. A short report is
    // padded with zeros, a long one cut to the frame's size.
    Frame frame{plugs_, now(), {}};
    std::copy_n(report.begin(), std::min(size, frame.bytes.size()), frame.bytes.begin());
    const bool taken = instrument_.onSetFeature(report);
    frames_.push_back(frame);
    const std::uint8_t code = frame.bytes[kCodeByte];
    if (code == kReadSerial) serialAsked_ = true;
    // Counts as shown only when a version read follows a serial read within the same plug; the
    // opposite order does not.
    if (code == kReadVersion && serialAsked_) statusShown_ = true;
    uhid_.replySet(request.id, taken ? 0 : EIO);
    // The reply goes out first, so the caller sees this set finish and meets the removal on its
    // next request.
    if (unplugDue_ == UnplugPoint::AfterSet) unplug();
}

void InstrumentDaemon::onGetReport(const uhid_get_report_req& request) {
    if (!uhid_.created()) return;
    if (request.rtype != UHID_FEATURE_REPORT) {
        uhid_.replyGet(request.id, EIO, {});
        return;
    }
    // The reply carries the report id in its first byte, as the caller's
    // buffer does; hidraw hands it over unchanged.
    std::vector<std::uint8_t> report(static_cast<std::size_t>(instrument_.featureReportLength()));
    report[0] = request.rnum;
    const int length = instrument_.onGetFeature(report);
    // Failed reads count too.
    ++gets_;
    if (length < 0) {
        uhid_.replyGet(request.id, EIO, {});
    } else {
        uhid_.replyGet(request.id, 0, std::span<const std::uint8_t>(report.data(), static_cast<std::size_t>(length)));
    }
    // The block's set made this due; the first get answered after it ends the plug.
    if (unplugDue_ == UnplugPoint::AfterGet) unplug();
}

void InstrumentDaemon::serveKernel() {
    // Runs until no event is left to read. After an unplug inside the loop, requests still queued
    // are dropped by the created() checks.
    while (const auto event = uhid_.read()) {
        switch (event->type) {
            case UHID_START: note("start"); break;
            case UHID_STOP: note("stop"); break;
            case UHID_OPEN: ++opens_; note("open"); break;
            case UHID_CLOSE: --opens_; note("close"); break;
            case UHID_SET_REPORT: onSetReport(event->u.set_report); break;
            case UHID_GET_REPORT: onGetReport(event->u.get_report); break;
            default: break;  // output reports: the instrument takes none
        }
    }
}

bool InstrumentDaemon::bootAreaIntact() const {
    const auto flash = instrument_.flash();
    for (std::size_t a = 0; a < sim::SimInstrument::kProtectedEnd; ++a)
        if (flash[a] != sim::SimInstrument::initialFlashByte(a)) return false;
    return true;
}

// The one list behind both count and status; its order is the order of the status line.
std::vector<std::pair<std::string, long long>> InstrumentDaemon::counts() const {
    return {{"plugged", uhid_.created() ? 1 : 0},
            {"plugs", plugs_},
            {"opens", opens_},
            {"frames", static_cast<long long>(frames_.size())},
            {"gets", gets_},
            {"blocks", instrument_.blocksWritten()},
            {"erases", instrument_.erases()},
            {"cell254", instrument_.cell(kFirmwareStateCell)},
            {"shown", statusShown_ ? 1 : 0}};
}

std::optional<long long> InstrumentDaemon::count(const std::string& key) const {
    for (const auto& [name, value] : counts())
        if (name == key) return value;
    return std::nullopt;
}

std::string InstrumentDaemon::status() const {
    std::string line;
    for (const auto& [name, value] : counts()) {
        if (!line.empty()) line += ' ';
        line += name + "=" + std::to_string(value);
    }
    return line;
}

std::string InstrumentDaemon::dump(const std::string& dir) const {
    const auto flash = instrument_.flash();
    std::ostringstream frames;
    for (const Frame& frame : frames_) frames << frame.plug << ' ' << frame.ms << ' ' << hex(frame.bytes) << '\n';
    std::ostringstream events;
    for (const std::string& event : events_) events << event << '\n';
    std::ostringstream summary;
    summary << status() << '\n' << "boot_intact=" << (bootAreaIntact() ? 1 : 0) << '\n' << "cell_writes=";
    for (const auto& [address, value] : instrument_.cellWrites()) summary << ' ' << address << ':' << int{value};
    summary << '\n';
    // The first failure skips the remaining files. The summary comes last, so a new one means the
    // other three were written.
    const bool written = writeFile(dir + "/flash.bin", std::string(flash.begin(), flash.end())) &&
                         writeFile(dir + "/frames.txt", frames.str()) &&
                         writeFile(dir + "/events.txt", events.str()) &&
                         writeFile(dir + "/summary.txt", summary.str());
    return written ? "ok" : "error: cannot write into " + dir;
}

std::string InstrumentDaemon::command(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    try {
        if (verb == "plug") {
            if (uhid_.created()) return "error: plugged in already";
            plug();
            return "ok";
        }
        if (verb == "unplug") {
            unplug();
            return "ok";
        }
        if (verb == "unplug-at") {
            // A missing or unreadable number leaves block at 0, which is refused along with
            // negative ones.
            int block = 0;
            std::string point;
            words >> block >> point;
            if (block <= 0 || (point != "set" && point != "get")) return "error: unplug-at N set|get";
            // The instrument's block count runs on across updates, so N is counted from now: with
            // 100 blocks written, "unplug-at 5 set" fires at block 105.
            unplugAtBlock_ = instrument_.blocksWritten() + block;
            unplugPoint_ = point == "set" ? UnplugPoint::AfterSet : UnplugPoint::AfterGet;
            return "ok";
        }
        if (verb == "status") return status();
        if (verb == "dump") {
            std::string dir;
            words >> dir;
            if (dir.empty()) return "error: dump DIR";
            return dump(dir);
        }
        if (verb == "quit") {
            quit_ = true;
            return "ok";
        }
    } catch (const std::exception& error) {
        // An exception, from plugging in for example, becomes the command's answer instead of
        // leaving this function.
        return std::string("error: ") + error.what();
    }
    return "error: unknown command " + verb;
}

}  // namespace kt17::kernel

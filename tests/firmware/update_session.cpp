/*
 * Plays a script of faults, plug events and clicks against the update on simulated instruments and
 * records each broken invariant as text. Session::Impl steps the update's timers through the
 * handler gate, with Probe between gate and update to watch how handlers are entered. Reports on
 * the wire pass through onFrame, which sets off events tied to frames and checks what goes out,
 * while boxes run their events in insideBox. Call run() first and verdict() next, because the
 * final checks in verdict() are what set the outcome and the hazard count.
 */
#include "tests/firmware/update_session.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <sstream>

#include "firmware/handler_gate.h"
#include "sim/manual_event_loop.h"
#include "tests/firmware/update_rig.h"

namespace kt17::test {


const char* nameOf(Kind kind) {
    switch (kind) {
        case Kind::FailSets: return "FailSets";
        case Kind::FailGets: return "FailGets";
        case Kind::Busy: return "Busy";
        case Kind::WrongEcho: return "WrongEcho";
        case Kind::WrongSum: return "WrongSum";
        case Kind::Unplug: return "Unplug";
        case Kind::Replug: return "Replug";
        case Kind::Rescan: return "Rescan";
        case Kind::Drop: return "Drop";
        case Kind::OtherArrives: return "OtherArrives";
        case Kind::Click: return "Click";
        case Kind::Ticks: return "Ticks";
    }
    // Reached by a value that has no case above, so a newly added kind prints as a question mark
    // until it gets a name.
    return "?";
}

std::string describe(const Script& script) {
    std::ostringstream out;
    // The option byte is widened to int so that it prints as a number and not as a character;
    // std::dec then returns the stream to decimal for the counts below.
    out << "seed " << script.seed << ": options 0x" << std::hex << int{script.optionByte} << std::dec
        << (script.failErase ? ", erase fails" : "")
        << (script.boxDelivers ? ", boxes deliver device events" : "") << "\n";
    for (const Event& e : script.events) {
        // Indexed by the value of When, so the order here must match its enumerators: Frame,
        // Block, Mark, Step, Box.
        const char* const names[] = {"frame", "block", "state write", "step", "box"};
        const char* when = names[static_cast<int>(e.when)];
        out << "  " << when << " " << e.at << ": " << nameOf(e.kind);
        // A zero count is left out, as for events such as a click that need none.
        if (e.n != 0) out << " " << e.n;
        out << "\n";
    }
    return out.str();
}

namespace {

constexpr int kBlocks = static_cast<int>(kFirmwareImageSize / 16);

// The sum expected for a block: its three address bytes, 0x20 and its 16 data bytes. Block 0 at
// 0x6000 gives 0x00 + 0x60 + 0x00 + 0x20 = 0x80 plus its data. Even with all data 0xFF the total
// stays far below 0x10000, so the cast loses nothing.
std::uint16_t blockSum(int block) {
    const int address = kFirstAddress + 16 * block;
    unsigned sum = static_cast<unsigned>((address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF) + 0x20);
    for (int i = 0; i < 16; ++i) sum += FirmwareImage()[static_cast<std::size_t>(16 * block + i)];
    return static_cast<std::uint16_t>(sum);
}

}  // namespace

int blockCount() { return kBlocks; }

// Finds the blocks whose sum equals that of the block before, so that the sum alone cannot tell
// the two answers apart. From 0x6000 to 0x6010 the address part grows by 0x10, so the data of
// block 1 would have to sum to 0x10 less. Computed on the first call and kept, and begun at block
// 1 because block 0 has no predecessor.
const std::vector<int>& blocksSummingAsTheirPredecessor() {
    static const std::vector<int> blocks = [] {
        std::vector<int> found;
        for (int b = 1; b < kBlocks; ++b)
            if (blockSum(b) == blockSum(b - 1)) found.push_back(b);
        return found;
    }();
    return blocks;
}

namespace {

// --- the session ----------------------------------------------------------

// The update's handlers as the gate calls them, watching that none is
// entered while another is still running and that a tick runs only while
// its timer is on.
class Probe : public UpdateHandlers {
public:
    // Names the handler now on the stack; onFrame reads it to tell whether a block is sent from
    // within a block tick.
    enum class Running { None, Click, Block, Finish };

    Probe(UpdateHandlers& inner, RecordingView& view, std::function<void()> clickStarts,
          std::function<void(const std::string&)> violation)
        : inner_(inner), view_(view), clickStarts_(std::move(clickStarts)),
          violation_(std::move(violation)) {}

    void B1Click() override {
        Scope scope(*this, Running::Click);
        // Runs before the update's own click, so that the device is noted and the erase flag
        // cleared before the click can send its erase.
        clickStarts_();
        inner_.B1Click();
    }
    void Timer2Timer() override {
        Scope scope(*this, Running::Block);
        // Only reported: the tick still goes on to the update, so the session also shows what such
        // a tick leads to.
        if (!view_.timer2.enabled()) violation_("a block tick ran with Timer2 off");
        inner_.Timer2Timer();
    }
    void Timer3Timer() override {
        Scope scope(*this, Running::Finish);
        if (!view_.timer3.enabled()) violation_("a finishing tick ran with Timer3 off");
        inner_.Timer3Timer();
    }
    Running running() const { return running_; }

private:
    class Scope {
    public:
        // Remembers the handler that was running, so that after a forbidden nested entry the outer
        // one is named again and its blocks are still judged correctly.
        Scope(Probe& probe, Running what) : probe_(probe), outer_(probe.running_) {
            if (probe_.running_ != Running::None) probe_.violation_("an update handler was entered again");
            probe_.running_ = what;
        }
        // Being a destructor, this also runs when a handler throws; otherwise running_ would stay
        // set and every later entry would look nested.
        ~Scope() { probe_.running_ = outer_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Probe& probe_;
        Running outer_;
    };

    UpdateHandlers& inner_;
    RecordingView& view_;
    std::function<void()> clickStarts_;
    std::function<void(const std::string&)> violation_;
    Running running_ = Running::None;
};

bool contains(const std::vector<std::string>& log, const char* line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace

// Holds the rig, the gate and all devices of one session, along with the counters by which script
// events find their moment.
class Session::Impl {
public:
    explicit Impl(const Script& script) : script_(script) {
        rig_.instrument.optionByte = script.optionByte;
        rig_.instrument.failErase(script.failErase);
        instrumentOf_[&rig_.device] = &rig_.instrument;
        instruments_.push_back(&rig_.instrument);
        primary_ = &rig_.device;
        // Hooked up after the rig has been built, so frame numbers start with the first report
        // after discovery's setup.
        rig_.line.beforeSet = [this](const Frame& f) { return onFrame(rig_.device, f); };
        rig_.boxes.onShow = [this] { insideBox(); };
        // One flag for each event, at the same index as in the script.
        fired_.assign(script.events.size(), false);
    }

    void run() {
        // Each step applies its scripted events, reports pending removals and then runs at most
        // one source of work: queued calls first, then Timer2, then Timer3. The bound turns a
        // session that does not come to rest into a violation instead of an endless loop.
        for (int step = 0; step < 4 * kUpdateLength; ++step) {
            for (const Event& e : script_.events)
                if (e.when == When::Step && e.at == step) apply(e);
            drainPending();
            auto& view = rig_.view;
            if (loop_.queued() > 0) {
                guarded([&] { loop_.runPending(); });
            } else if (view.timer2.enabled()) {
                guarded([&] { gate_.Timer2Timer(); });
            } else if (view.timer3.enabled()) {
                guarded([&] { gate_.Timer3Timer(); });
            } else {
                // Idle: time passes until the next scripted event, if any.
                int next = -1;
                // Looks for the smallest scripted step still ahead; the events need not be sorted.
                for (const Event& e : script_.events)
                    if (e.when == When::Step && e.at > step && (next < 0 || e.at < next)) next = e.at;
                if (next < 0 && pending_.empty()) return;
                // One less because the loop adds one: idle at step 5 with the next event at 40,
                // step becomes 39 and the next pass runs as 40.
                if (next > 0) step = next - 1;
            }
            checkBetweenEvents();
        }
        violation("the session never came to rest");
    }

    // Checks what the session left; returns the violations, one per line.
    std::string verdict() {
        // Must come before the list is joined, since it adds the end violations. An empty result
        // means that no invariant was broken.
        checkEnd();
        std::string all;
        for (const std::string& v : violations_) all += "  " + v + "\n";
        return all;
    }

    Outcome outcome() const { return outcome_; }
    int hazards() const { return hazards_; }

private:
    struct Pending {
        sim::DirectDevice* removed;  // reported removed, then the scan's closing device change
    };

    // The first few, each once: a broken invariant tends to stay broken.
    void violation(const std::string& text) {
        if (violations_.size() < 6 &&
            std::find(violations_.begin(), violations_.end(), text) == violations_.end())
            violations_.push_back(text);
    }

    template <typename F>
    void guarded(F&& f) {
        // An exception becomes a violation, so the session carries on and the verdict can still
        // name everything else that went wrong.
        try {
            f();
        } catch (const std::exception& e) {
            violation(std::string("an exception escaped the gate: ") + e.what());
        } catch (...) {
            violation("an exception escaped the gate");
        }
    }

    // --- the wire ---
    bool onFrame(sim::DirectDevice& device, const Frame& f) {
        // Counts reports from all devices together, starting at 1, and includes those that are
        // then lost.
        ++frames_;
        // Stays -1 for reports other than block writes, so they do not match an event set for a
        // block number from 0 up.
        int block = -1;
        if (f[report::Code] == cmdWriteBlock) {
            const int address = f[report::Arg1] << 16 | f[report::Arg2] << 8 | f[report::Arg3];
            // Turns the address back into a block number: 0x6010 - 0x6000 = 0x10, and 0x10 / 16 =
            // 1.
            block = (address - kFirstAddress) / 16;
        }
        // Counted before the events are examined, so an event at mark 1 strikes the first state
        // write itself and not the one after it.
        if (isStateWrite(f)) ++stateWrites_;
        bool lost = false;
        for (std::size_t i = 0; i < script_.events.size(); ++i) {
            const Event& e = script_.events[i];
            const bool due = (e.when == When::Frame && e.at == frames_) ||
                             (e.when == When::Block && e.at == block) ||
                             (e.when == When::Mark && e.at == stateWrites_ && isStateWrite(f));
            // A resent block carries the same number again; without the flag its event would
            // strike on each attempt.
            if (!due || fired_[i]) continue;
            fired_[i] = true;
            if (e.kind == Kind::Unplug) {
                // The plug goes in the middle of an exchange: the report is lost at once, but the
                // removal is only queued, and discovery hears of it when the queue is next
                // drained.
                unplug(device);
                lost = true;
            } else {
                // Set on the instrument before it receives this report, so the fault can already
                // hit the current exchange.
                fault(*instrumentOf_[&device], e);
            }
        }
        if (f[report::Code] == cmdWriteBlock) {
            if (probe_.running() != Probe::Running::Block)
                violation("a block was sent outside a block tick");
            if (&device != updateDevice_)
                violation("a block was sent to a device the update did not start on");
        }
        // Lost reports are checked too: sending a forbidden frame is a violation even if it does
        // not arrive.
        checkFrame(device, f);
        return !lost;
    }

    // What may ever go out, whatever happens around it.
    void checkFrame(sim::DirectDevice& device, const Frame& f) {
        switch (f[report::Code]) {
            case cmdErasePages:
                if (f[report::Arg1] != 12 || f[report::Arg2] != 52) violation("an erase of other pages than 12 to 63");
                eraseSentSinceClick_ = true;
                break;
            case cmdWriteBlock: {
                const int address = f[report::Arg1] << 16 | f[report::Arg2] << 8 | f[report::Arg3];
                // The last permitted start is 0x1FFF0, since 16 bytes from there end exactly at
                // 0x20000.
                if (address < kFirstAddress || address > kEndAddress - 16 || address % 16 != 0)
                    violation("a block outside 0x6000..0x1FFF0");
                if (!eraseSentSinceClick_) violation("a block before this update's erase");
                break;
            }
            case cmdWriteCells: {
                if (!isStateWrite(f) || f[report::Arg1] != 10 || f[report::Arg4] != 1)
                    violation("a cell other than the firmware state written");
                // Just two values may be written: 0x88 while the update is under way and 1 once
                // the flash holds the image.
                const std::uint8_t value = f[report::Data];
                if (value != kFirmwareUpdating && value != kFirmwareValid)
                    violation("the firmware state written with a value other than 0x88 or 1");
                // Checked before the instrument takes the frame: its flash is
                // what every earlier frame left.
                if (value == kFirmwareValid && !holdsImage(*instrumentOf_[&device]))
                    violation("the firmware state set to 1 while the flash does not hold the image");
                break;
            }
            default:
                break;
        }
    }

    // Passes the event's count on to the instrument; kinds that are not instrument faults do
    // nothing here.
    static void fault(sim::SimInstrument& instrument, const Event& e) {
        switch (e.kind) {
            case Kind::FailSets: instrument.failNextSets(e.n); break;
            case Kind::FailGets: instrument.failNextGets(e.n); break;
            case Kind::Busy: instrument.answerBusy(e.n); break;
            case Kind::WrongEcho: instrument.echoWrongData(e.n); break;
            case Kind::WrongSum: instrument.answerWrongSum(e.n); break;
            default: break;
        }
    }

    // --- device events, as the controller reports them ---
    void unplug(sim::DirectDevice& device) {
        // A device already out is not queued a second time, so one unplugging yields one removal.
        if (!device.pluggedIn()) return;
        device.unplug();
        pending_.push_back({&device});
    }

    sim::DirectDevice& plugIn(sim::SimInstrument& instrument) {
        // Each plugging in makes a new line and device object, even for a known instrument. The
        // deques matter: growing at the end leaves references to earlier elements valid, and the
        // hook, the map and the controller's list all hold such references or pointers.
        ScriptedLine& line = lines_.emplace_back(instrument);
        sim::DirectDevice& device = devices_.emplace_back(line);
        line.beforeSet = [this, &device](const Frame& f) { return onFrame(device, f); };
        // Entered before the arrival is announced, because onFrame dereferences this entry when a
        // fault is due on the new device.
        instrumentOf_[&device] = &instrument;
        rig_.controller.devices.push_back(&device);
        deviceEvent(false, [&] {
            rig_.discovery.HIDArrival(device);
            rig_.discovery.HIDDeviceChange();
        });
        return device;
    }

    // Runs one controller event and checks how it left a running update:
    // ended as a removal ends it, or, when the update's own device is still
    // the active one after a scan, not ended at all.
    template <typename F>
    void deviceEvent(bool scanOnly, F&& event) {
        auto& view = rig_.view;
        // An update counts as running while Timer2 or Timer3 is on, that is, between the click and
        // the end of the finishing tick.
        const bool wasRunning = view.timer2.enabled() || view.timer3.enabled();
        guarded(event);
        const bool running = view.timer2.enabled() || view.timer3.enabled();
        // A removal leaves Timer1 on and the bar at 0; an update stopped in any other state was
        // not ended properly.
        if (wasRunning && !running && (!view.timer1.enabled() || view.pr1Position != 0))
            violation("a device event ended the update other than as a removal does");
        if (scanOnly && wasRunning && !running && rig_.link.ActiveDevice == updateDevice_)
            violation("a scan that found the same device again ended the update");
        // Holds for each kind of event: if the timers still run, the active device must be the one
        // noted at the click.
        if (running && rig_.link.ActiveDevice != updateDevice_)
            violation("the update outlived its device's going");
    }

    void drainPending() {
        while (!pending_.empty()) {
            const Pending p = pending_.front();
            // Taken off the queue before its event runs, because a box shown during that event can
            // drain the queue again and would otherwise report the same removal twice.
            pending_.pop_front();
            deviceEvent(false, [&] {
                rig_.discovery.HIDRemoval(*p.removed);
                rig_.discovery.HIDDeviceChange();
            });
        }
    }

    void apply(const Event& e) {
        auto& link = rig_.link;
        auto& view = rig_.view;
        switch (e.kind) {
            case Kind::Unplug: {
                // With no active device the cast gives null, and the event falls back to the first
                // instrument's current device.
                auto* active = dynamic_cast<sim::DirectDevice*>(link.ActiveDevice);
                unplug(active != nullptr ? *active : *primary_);
                drainPending();
                break;
            }
            case Kind::Replug:
                // Only when the first instrument is out: it comes back as a new device object,
                // with flash and cells as the session left them.
                if (!primary_->pluggedIn()) primary_ = &plugIn(rig_.instrument);
                break;
            case Kind::Rescan:
                deviceEvent(true, [&] { rig_.discovery.HIDDeviceChange(); });
                break;
            case Kind::Drop:
                if (link.ActiveDevice != nullptr)
                    deviceEvent(false, [&] { rig_.discovery.HIDDeviceData(*link.ActiveDevice); });
                break;
            case Kind::OtherArrives: {
                sim::SimInstrument& other = others_.emplace_back();
                // Listed so that the end checks cover this instrument as well, whether or not an
                // update ran on it.
                instruments_.push_back(&other);
                plugIn(other);
                break;
            }
            case Kind::Click:
                // As a polling tick leaves the window: B1 enabled while a
                // device is present.
                if (view.timer1.enabled() && link.ActiveDevice != nullptr) {
                    link.LinkPolled = true;
                    view.b1Enabled = true;
                }
                // A disabled button takes no click, so the event then passes without effect.
                if (view.b1Enabled) guarded([&] { gate_.B1Click(); });
                break;
            case Kind::Ticks:
                // Inside a box these calls arrive while the handler that opened it is still on the
                // stack. They go through the gate, and Probe reports a violation if one is let in.
                // Each condition is read afresh because the call before it may have changed the
                // timers or the button.
                if (view.timer2.enabled()) guarded([&] { gate_.Timer2Timer(); });
                if (view.timer3.enabled()) guarded([&] { gate_.Timer3Timer(); });
                if (view.b1Enabled) guarded([&] { gate_.B1Click(); });
                break;
            default:
                break;
        }
    }

    // A box's own loop: the scripted events for this box, the device events
    // that fell due, and (nested boxes aside) nothing else.
    void insideBox() {
        // Boxes are numbered from 1 over the whole session, and even those beyond the depth limit
        // use up a number.
        const int box = ++boxesShown_;
        // An event in a box can open another box; at three deep no more events are run, which
        // bounds the nesting.
        if (boxDepth_ >= 3) return;
        ++boxDepth_;
        for (const Event& e : script_.events)
            if (e.when == When::Box && e.at == box) apply(e);
        // Either removals reach discovery while the box is open, or they wait for the next drain
        // outside it, depending on the script.
        if (script_.boxDelivers) drainPending();
        --boxDepth_;
    }

    void clickStarts() {
        updateDevice_ = rig_.link.ActiveDevice;
        // Looked up with find, so a click with no active device yields a null instrument and adds
        // no entry to the map.
        const auto found = instrumentOf_.find(updateDevice_);
        updateInstrument_ = found == instrumentOf_.end() ? nullptr : found->second;
        // Frames received before this click are skipped, so blocks of an earlier update do not
        // count towards this one.
        seenFrames_ = updateInstrument_ != nullptr ? updateInstrument_->received().size() : 0;
        blocksReceived_ = 0;
        lastBlockAddress_ = -1;
        boxesAtClick_ = rig_.boxes.shown.size();
        eraseSentSinceClick_ = false;
    }

    // Distinct blocks the update's instrument has taken in since the click.
    int blocksReceived() {
        if (updateInstrument_ == nullptr) return 0;
        const auto& received = updateInstrument_->received();
        // Carries on where the last call stopped, so each frame is read once and the count need
        // not be rebuilt after every step.
        for (; seenFrames_ < received.size(); ++seenFrames_) {
            const Frame& f = received[seenFrames_];
            if (f[report::Code] != cmdWriteBlock) continue;
            const int address = f[report::Arg1] << 16 | f[report::Arg2] << 8 | f[report::Arg3];
            // A repeat of the address just before is a resend and not a new block: 0x6000, 0x6000,
            // 0x6010 counts as 2. The starting value -1 lets the first block count.
            if (address != lastBlockAddress_) ++blocksReceived_;
            lastBlockAddress_ = address;
        }
        return blocksReceived_;
    }

    void checkBetweenEvents() {
        const auto& view = rig_.view;
        if (view.pr1Position > view.pr1Maximum) violation("the progress bar passed its maximum");
        // The timers always form one of the update's states.
        if (view.timer2.enabled() && (view.timer1.enabled() || view.timer3.enabled()))
            violation("Timer2 runs beside Timer1 or Timer3");
        if (view.timer3.enabled() && view.timer1.enabled()) violation("Timer3 runs beside Timer1");
        const int blocks = blocksReceived();
        // Before the first block tick the bar still shows the last update's.
        if (view.timer2.enabled() && blocks > 0 && view.pr1Position != 16 * blocks) {
            violation("the progress bar shows " + std::to_string(view.pr1Position) + " bytes while " +
                      std::to_string(blocks) + " blocks reached the instrument");
        }
    }

    // --- what the session left ---
    static bool holdsImage(const sim::SimInstrument& instrument) {
        // Runs to the end of the flash, and the comparison below also requires equal lengths, so
        // the image must fill everything from 0x6000 up.
        const auto flash = instrument.flash().subspan(static_cast<std::size_t>(kFirstAddress));
        const auto image = FirmwareImage();
        return std::equal(image.begin(), image.end(), flash.begin(), flash.end());
    }

    static bool bootUnchanged(const sim::SimInstrument& instrument) {
        const auto flash = instrument.flash();
        for (std::size_t a = 0; a < static_cast<std::size_t>(kFirstAddress); ++a)
            if (flash[a] != sim::SimInstrument::initialFlashByte(a)) return false;
        return true;
    }

    // Whether the instrument was marked "update under way" after the erase
    // that last reached it (or at all, if none did).
    bool markedAfterLastErase(const sim::SimInstrument& instrument) const {
        bool marked = false;
        for (const Frame& f : instrument.received()) {
            // An erase that works wipes out an earlier mark: 0x88 and then an erase gives false
            // until 0x88 is written again. An erase scripted to fail leaves the mark standing.
            if (f[report::Code] == cmdErasePages && erasesWork(instrument)) marked = false;
            if (isStateWrite(f) && f[report::Data] == kFirmwareUpdating) marked = true;
        }
        return marked;
    }

    bool erasesWork(const sim::SimInstrument& instrument) const {
        // Failing erases are set on the rig's own instrument only; those that arrive later erase
        // normally.
        return &instrument != &rig_.instrument || !script_.failErase;
    }

    static bool isStateWrite(const Frame& f) {
        return f[report::Code] == cmdWriteCells && f[report::Arg2] == 0 &&
               f[report::Arg3] == cellFirmwareState;
    }

    bool validMarkIsLastAfterErase(const sim::SimInstrument& instrument) const {
        bool erased = false;
        std::uint8_t last = 0;
        for (const Frame& f : instrument.received()) {
            if (f[report::Code] == cmdErasePages && erasesWork(instrument)) {
                erased = true;
                // Forgets states written before the erase: erase, 0x88, 1 gives true, while 1,
                // erase, 0x88 gives false.
                last = 0;
            }
            if (isStateWrite(f)) last = f[report::Data];
        }
        return erased && last == kFirmwareValid;
    }

    void checkEnd() {
        const auto& view = rig_.view;
        // A click clears the log, so a success line found here belongs to the latest update.
        const bool flashed = contains(view.log, "Прошивка успешно");

        // 1. A success is never a lie.
        if (flashed) {
            // Without an instrument there is no flash or cell to compare, so the claim of success
            // is itself the violation.
            if (updateInstrument_ == nullptr) {
                violation("\"Прошивка успешно\" with no instrument the update started on");
            } else {
                if (updateInstrument_->cell(cellFirmwareState) != kFirmwareValid)
                    violation("\"Прошивка успешно\" but the state cell is not 1");
                if (!holdsImage(*updateInstrument_))
                    violation("\"Прошивка успешно\" but the flash does not hold the image");
                // The 0x88 mark is not required before the 1: its write's
                // result is not tested, so an update whose mark was lost on
                // the wire goes on, and when it completes its success is true.
                // What is required is that the valid mark came after this
                // update's erase and was the last word on the state cell.
                if (!validMarkIsLastAfterErase(*updateInstrument_))
                    violation("\"Прошивка успешно\" but the last state-cell write after the erase is not 1");
            }
        }
        for (const sim::SimInstrument* instrument : instruments_) {
            // 2. Never valid over a partial or unerased image the tool marked.
            if (instrument->cell(cellFirmwareState) == kFirmwareValid && !holdsImage(*instrument)) {
                // Valid without the image is a violation if the 0x88 mark arrived after the last
                // working erase. If it did not, for example because its write was lost, an erased
                // instrument is counted as a hazard instead. One that was not erased is neither.
                if (markedAfterLastErase(*instrument))
                    violation("an instrument marked 0x88 ends valid without the image");
                else if (instrument->erases() > 0)
                    ++hazards_;
            }
            // 3. The boot area is never touched.
            if (!bootUnchanged(*instrument)) violation("flash below 0x6000 changed");
        }

        // 6. The update finished, halted for a reason shown, or ended with its device.
        if (loop_.queued() > 0) violation("a deferred tick was never run");
        if (view.timer2.enabled() || view.timer3.enabled()) violation("the update timers never stopped");
        // All three timers off means neither polling nor updating; a removal would have turned
        // Timer1 back on.
        const bool halted = !view.timer1.enabled() && !view.timer2.enabled() && !view.timer3.enabled();
        if (halted) {
            bool shown = contains(view.log, "Сбой очистки") || contains(view.log, "Биты записи не установлены");
            // Starts at the boxes shown since the last click, so a box from an earlier update
            // cannot explain this halt.
            for (std::size_t i = boxesAtClick_; i < rig_.boxes.shown.size(); ++i) {
                const std::string& text = rig_.boxes.shown[i].text;
                shown = shown || text == "Сбой записи 1 " || text == "Ошибка записи";
            }
            if (!shown) violation("the update halted with no reason shown");
        }
        // Success is tested first. An update ends by its device only if a click noted one and it
        // is no longer the active one; whatever fits no case stays Other.
        if (flashed) outcome_ = Outcome::Flashed;
        else if (halted) outcome_ = Outcome::HaltedVisibly;
        else if (updateDevice_ != nullptr && rig_.link.ActiveDevice != updateDevice_) outcome_ = Outcome::EndedByDevice;
    }

    // Held by reference, so the caller's script must outlive the session.
    const Script& script_;
    // Declared ahead of probe_ and gate_, which are built from references to its update, view and
    // timers; members are constructed in the order of declaration.
    UpdateRig rig_;
    std::vector<std::string> violations_;
    Probe probe_{rig_.update, rig_.view, [this] { clickStarts(); },
                 [this](const std::string& v) { violation(v); }};
    sim::ManualEventLoop loop_;
    // Calls the update through probe_ and not directly, so whatever the gate lets through is
    // watched.
    HandlerGate gate_{probe_, rig_.view.timer2, rig_.view.timer3, loop_};
    std::deque<sim::SimInstrument> others_;
    std::deque<ScriptedLine> lines_;
    std::deque<sim::DirectDevice> devices_;
    // Leads from a device object to the instrument behind it; several keys can name the same
    // instrument once it has been plugged in again.
    std::map<const ControlledDevice*, sim::SimInstrument*> instrumentOf_;
    std::vector<const sim::SimInstrument*> instruments_;
    sim::DirectDevice* primary_ = nullptr;  // the object the first instrument is plugged in as
    std::deque<Pending> pending_;
    int frames_ = 0;
    int stateWrites_ = 0;
    std::vector<bool> fired_;  // each exchange-time event fires once
    int boxesShown_ = 0;
    int boxDepth_ = 0;
    // Null until the first click, and after that the device that was active when the latest click
    // began.
    ControlledDevice* updateDevice_ = nullptr;
    sim::SimInstrument* updateInstrument_ = nullptr;
    std::size_t seenFrames_ = 0;
    int blocksReceived_ = 0;
    int lastBlockAddress_ = -1;
    std::size_t boxesAtClick_ = 0;
    bool eraseSentSinceClick_ = false;
    Outcome outcome_ = Outcome::Other;
    int hazards_ = 0;
};

// Runs one seed; a failure names the seed and its script.

Session::Session(const Script& script) : impl_(std::make_unique<Impl>(script)) {}
// Defined here, where Impl is a complete type, as the destructor of a unique_ptr to it requires.
Session::~Session() = default;
void Session::run() { impl_->run(); }
std::string Session::verdict() { return impl_->verdict(); }
Outcome Session::outcome() const { return impl_->outcome(); }
int Session::hazards() const { return impl_->hazards(); }

}  // namespace kt17::test

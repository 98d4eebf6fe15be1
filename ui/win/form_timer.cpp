#include "ui/win/form_timer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "device/guarded_call.h"
#include "device/win/kernel_handle.h"
#include "device/win/message_window.h"
#include "ui/timer_precision.h"
#include "ui/win/thread_timers.h"

namespace kt17 {
namespace {

using Clock = FormTimer::Clock;

constexpr UINT kTickMessage = WM_APP + 1;
// The system's window timer that a coarse timer's ticks come from.
constexpr UINT_PTR kSystemTimerId = 1;
// Not in every SDK's headers; systems older than Windows 10 1803 refuse it.
constexpr DWORD kHighResolutionTimer = 0x00000002;
// The system's wait may end a millisecond or more late (more under wine), so
// it is only asked to wake the waiter this long before a tick falls due; the
// waiter watches the clock itself for the rest.
constexpr Clock::duration kFinalStretch = std::chrono::microseconds(2000);
// A timer stopped inside its own tick is mostly started again at the end of
// it (the block writer's chain): the waiter keeps watching this long before
// it sleeps, so a restart needs no wake-up through the system.
constexpr Clock::duration kLinger = std::chrono::milliseconds(50);
// A loop of ours that is awake for a tick runs it itself; the waiter posts
// only if the tick is still there this long after it fell due.
constexpr Clock::duration kLoopGrace = std::chrono::milliseconds(2);
// Other loops get the tick message that much before the tick falls due as it
// takes to reach them, and wait out the rest on arrival; a message that
// arrives earlier than that (the timer was started again meanwhile) finds no
// tick and is dropped.
constexpr Clock::duration kEarlyMargin = std::chrono::microseconds(200);
// What a message's way may take is learnt from how late they arrive, which
// also counts the time the UI thread was busy elsewhere; no more than this
// is ever taken for the way itself.
constexpr Clock::duration kMaxLead = std::chrono::milliseconds(1);

KernelHandle MakeWaitableTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    return KernelHandle(timer);
}

}  // namespace

// When the next tick falls due. A tick is taken once it is due, by the loop
// or by a message, and taking it moves the due time on by whole intervals
// past the present.
//
// A precise timer shares it with a waiter thread of its own, which watches
// the clock before each tick and posts the tick message. A coarse timer has
// no thread: the system's window timer, set to the interval when the timer
// starts, brings its ticks as WM_TIMER to any loop, as the system's own
// timers do; it is set anew only when a tick came early by the clock here
// (for the rest of the interval, then to the interval again).
class FormTimer::Schedule {
public:
    Schedule(FormTimer& owner, Clock::duration interval, bool precise, ThreadTimers& loop)
        : interval_(interval),
          precise_(precise),
          loop_(loop),
          window_(
              [&owner](UINT message, WPARAM, LPARAM) {
                  if (message == kTickMessage) owner.onTickMessage();
                  if (message == WM_TIMER) owner.onSystemTimer();
              },
              WM_TIMER),
          wake_(precise ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr),
          timer_(precise ? MakeWaitableTimer() : KernelHandle{}) {
        if (!precise_) return;
        if (!wake_) throw std::runtime_error("cannot create the timer's wake event");
        thread_ = std::thread([this] { run(); });
    }

    ~Schedule() {
        if (!precise_) {
            KillTimer(window_.hwnd(), kSystemTimerId);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            changes_.fetch_add(1);
        }
        SetEvent(wake_.get());
        thread_.join();
    }

    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    void arm(bool on) {
        bool wakeWaiter = false;
        {
            std::lock_guard lock(mutex_);
            armed_ = on;
            if (on) due_ = Clock::now() + interval_;
            changes_.fetch_add(1);
            wakeWaiter = on && parked_;
        }
        if (wakeWaiter) SetEvent(wake_.get());
        if (!precise_) setSystemTimer(on ? interval_ : Clock::duration::zero());
    }

    Clock::time_point nextDue() const {
        std::lock_guard lock(mutex_);
        return armed_ ? due_ : Clock::time_point::max();
    }

    bool take() {
        {
            std::lock_guard lock(mutex_);
            const Clock::time_point now = Clock::now();
            if (!armed_ || now < due_) return false;
            do {
                due_ += interval_;
            } while (due_ <= now);
            changes_.fetch_add(1);
        }
        // Taken just after it fell due: from now on the system's timer,
        // once more at the interval, falls due just after each tick does.
        if (!precise_ && systemPeriod_ != interval_) setSystemTimer(interval_);
        return true;
    }

    // A coarse timer's tick came, but not due by the clock here: the
    // system's timer is set for the rest of the interval (or gone, if the
    // timer has been stopped meanwhile).
    void systemTimerEarly() {
        bool armed = false;
        Clock::time_point due;
        {
            std::lock_guard lock(mutex_);
            armed = armed_;
            due = due_;
        }
        if (!armed) {
            setSystemTimer(Clock::duration::zero());
            return;
        }
        // The tick may have fallen due since: then the system's shortest wait.
        setSystemTimer(std::max<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(1)));
    }

    // A tick message has arrived: how long it took is learnt, so the next
    // one is posted that much before its tick falls due. Returns the moment
    // the arrival should wait for, if the tick is that close, else now.
    Clock::time_point messageArrived() {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        posted_ = false;
        const Clock::duration maxLead = std::min(kMaxLead, interval_);
        const Clock::duration took = std::min(now - postedAt_, maxLead);
        lead_ = std::clamp<Clock::duration>(lead_ + (took - lead_) / 4, Clock::duration::zero(), maxLead);
        return armed_ && due_ > now && due_ - now <= lead_ + kEarlyMargin ? due_ : now;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                lock.unlock();
                const bool rearmed = lingerForRestart();
                lock.lock();
                if (!rearmed && !armed_ && !quit_) {
                    parked_ = true;
                    lock.unlock();
                    WaitForSingleObject(wake_.get(), INFINITE);
                    lock.lock();
                    parked_ = false;
                }
                continue;
            }
            const Clock::time_point due = due_;
            const bool waiting = posted_;
            const auto seen = changes_.load();
            lock.unlock();
            // With a tick message still waiting, the next one can only fold
            // into it: no hurry until then. A loop of ours that is awake for
            // the tick runs it itself; post only if it has not.
            const Clock::time_point postAt = waiting || loop_.loopAwakeAt(due) ? due + kLoopGrace : due - lead_;
            const Clock::duration remaining = postAt - Clock::now();
            if (waiting) {
                sleepAtMost(std::max(remaining, interval_));
            } else if (remaining > kFinalStretch) {
                sleepAtMost(remaining - kFinalStretch);
            } else {
                while (Clock::now() < postAt && changes_.load() == seen) SwitchToThread();
                lock.lock();
                if (!quit_ && armed_ && !posted_ && changes_.load() == seen && Clock::now() >= due_ - lead_) {
                    postedAt_ = Clock::now();
                    posted_ = true;
                    // Posted without the lock, which the UI thread takes as
                    // soon as the message arrives.
                    lock.unlock();
                    const bool sent = window_.post(kTickMessage);
                    lock.lock();
                    if (!sent) posted_ = false;
                }
                continue;
            }
            lock.lock();
        }
    }

    // True when the timer was started again while the waiter watched.
    bool lingerForRestart() {
        const Clock::time_point until = Clock::now() + kLinger;
        const auto seen = changes_.load();
        while (Clock::now() < until) {
            if (changes_.load() != seen) return true;
            SwitchToThread();
        }
        return false;
    }

    void sleepAtMost(Clock::duration duration) {
        using HundredNs = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
        if (timer_) {
            LARGE_INTEGER dueTime;
            dueTime.QuadPart = -std::chrono::duration_cast<HundredNs>(duration).count();  // relative
            if (SetWaitableTimer(timer_.get(), &dueTime, 0, nullptr, nullptr, FALSE)) {
                const HANDLE handles[] = {wake_.get(), timer_.get()};
                WaitForMultipleObjects(2, handles, FALSE, INFINITE);
                return;
            }
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
        WaitForSingleObject(wake_.get(), static_cast<DWORD>(ms > 0 ? ms : 1));
    }

    // A coarse timer's system timer: set to this period from the moment it
    // was set (none: zero). Only ever on the UI thread, as the system asks.
    void setSystemTimer(Clock::duration period) {
        systemPeriod_ = period;
        if (period <= Clock::duration::zero()) {
            KillTimer(window_.hwnd(), kSystemTimerId);
            return;
        }
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(period).count();
        SetTimer(window_.hwnd(), kSystemTimerId,
                 static_cast<UINT>(std::clamp<long long>(ms, USER_TIMER_MINIMUM, INT_MAX)), nullptr);
    }

    const Clock::duration interval_;
    const bool precise_;
    Clock::duration systemPeriod_{};
    ThreadTimers& loop_;
    mutable std::mutex mutex_;
    // Counts every change of the schedule, so a waiter that watches the
    // clock sees one without taking the lock.
    std::atomic<unsigned long long> changes_{0};
    bool armed_ = false;
    bool posted_ = false;
    bool parked_ = false;
    bool quit_ = false;
    Clock::time_point due_{};
    // How long a posted tick takes to reach the UI thread, as last seen.
    Clock::duration lead_{};
    Clock::time_point postedAt_{};
    MessageWindow window_;
    KernelHandle wake_;
    KernelHandle timer_;
    std::thread thread_;
};

FormTimer::FormTimer(int intervalMs, bool enabled)
    : intervalMs_(intervalMs > 0 ? intervalMs : 1),
      threadTimers_(ThreadTimers::current()),
      schedule_(std::make_unique<Schedule>(*this, std::chrono::milliseconds(intervalMs_), precise(), threadTimers_)) {
    threadTimers_.add(*this);
    setEnabled(enabled);
}

FormTimer::~FormTimer() {
    threadTimers_.remove(*this);
}

void FormTimer::setHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
}

void FormTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;  // a running interval is never restarted
    enabled_ = enabled;
    schedule_->arm(enabled);
}

bool FormTimer::precise() const { return intervalMs_ < kPreciseTimerBelowMs; }

FormTimer::Clock::time_point FormTimer::nextDue() const {
    return schedule_->nextDue();
}

bool FormTimer::runIfDue() {
    if (!schedule_->take()) return false;
    RunGuarded(handler_);
    return true;
}

void FormTimer::onSystemTimer() {
    // Early by the system's reckoning of time: its timer is set for the rest.
    if (!runIfDue()) schedule_->systemTimerEarly();
}

void FormTimer::onTickMessage() {
    const Clock::time_point due = schedule_->messageArrived();
    while (Clock::now() < due) YieldProcessor();
    runIfDue();
}

}  // namespace kt17

/*
 * Blocks the signals in the constructing thread, starts a thread that collects them with sigwait,
 * and on destruction wakes that thread and joins it.
 */
#include "cli/linux/signal_watch.h"

#include <signal.h>
#include <unistd.h>

namespace kt17::cli {
namespace {

// SIGUSR2 only wakes the watcher to end it; from outside it changes nothing.
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}

}  // namespace

SignalWatch::SignalWatch(Interrupt& interrupt) : interrupt_(interrupt) {
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { watch(); });
}

SignalWatch::~SignalWatch() {
    // The flag is set before the signal goes out, so the woken watcher finds it true and returns;
    // in the other order it could go back to waiting and join() would not end.
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGUSR2);
    thread_.join();
}

void SignalWatch::watch() {
    const sigset_t set = WatchedSignals();
    bool raised = false;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0) continue;
        if (signal == SIGUSR2) {
            if (stopping_) return;
            continue;
        }
        if (raised) _exit(130);
        raised = true;
        interrupt_.raise();
    }
}

}  // namespace kt17::cli

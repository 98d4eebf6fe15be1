#include "demo/linux/director.h"

#include <chrono>

#include <QApplication>
#include <QPushButton>

#include "device/discovery.h"
#include "device/guarded_call.h"

namespace kt17::demo {
namespace {

constexpr int kFaultAtBlock = 100;

}  // namespace

void ApplyFault(const std::string& fault, sim::SimInstrument& instrument) {
    if (fault == "erase") instrument.failErase(true);
    if (fault == "no-write-bits") instrument.optionByte = 0x00;
    if (fault == "busy") instrument.setFinish(sim::SimInstrument::Finish::EchoCode);
}

Director::Director(const DemoOptions& options, TMForm& form, sim::SimBackend& backend,
                   std::shared_ptr<sim::SimInstrument> instrument)
    : options_(options), form_(form), backend_(backend), instrument_(std::move(instrument)) {
    instrument_->onBlockWritten([this](int blocks) { onBlock(blocks); });
    // Staging runs from the event loop like the window's own handlers, and
    // like them lets nothing it throws reach the loop.
    QTimer::singleShot(options_.plugAfterMs, &form_, [this] { RunGuarded([this] { plug(); }); });
    watch_.setInterval(50);
    QObject::connect(&watch_, &QTimer::timeout, &form_,
                     [this] { RunGuarded([this] { step(); }); });
    watch_.start();
    QTimer::singleShot(std::chrono::seconds(options_.timeoutS), &form_, [this] {
        timedOut_ = true;
        QApplication::quit();
    });
}

Director::~Director() { instrument_->onBlockWritten(nullptr); }

void Director::plug() {
    device_ = backend_.plug(Discovery::kVendorId, Discovery::kProductId, instrument_);
    plugged_ = true;
}

void Director::onBlock(int blocks) {
    // Runs inside a transfer: act once the current tick has returned.
    if (blocks == options_.unplugAfterBlock && !unplugDone_) {
        unplugDone_ = true;
        QTimer::singleShot(0, &form_, [this] { RunGuarded([this] { unplug(); }); });
    }
    if (blocks == kFaultAtBlock && options_.fault == "wrong-sum") instrument_->answerWrongSum(1);
    if (blocks == kFaultAtBlock && options_.fault == "echo") instrument_->echoWrongData(1);
}

void Director::unplug() {
    backend_.unplug(device_);
    plugged_ = false;
    if (options_.replugAfterMs >= 0) {
        replugPending_ = true;
        QTimer::singleShot(options_.replugAfterMs, &form_, [this] {
            RunGuarded([this] {
                replugPending_ = false;
                plug();
            });
        });
    }
}

bool Director::updateRunning() {
    return form_.Timer2().enabled() || form_.Timer3().enabled();
}

void Director::step() {
    TMForm& form = form_;
    // The instrument records every report for tests; a demo left running
    // for hours has no use for them.
    instrument_->clearReceived();
    if (options_.autoUpdate && !clickedThisConnection_ && plugged_ && form.B1().isEnabled()) {
        clickedThisConnection_ = true;
        updates_++;
        form.B1().click();
        return;
    }
    if (!plugged_) clickedThisConnection_ = false;
    if (!options_.quitWhenDone || updates_ == 0 || updateRunning() || replugPending_) {
        quietTicks_ = 0;
        return;
    }
    // One more polling tick shows the result before the window goes.
    if (++quietTicks_ * 50 >= 700) QApplication::quit();
}

}  // namespace kt17::demo

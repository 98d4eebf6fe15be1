// kt17-demo: the real window over a simulated instrument, so a newcomer can
// watch a whole update without hardware. It never touches a real device.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/demo_options.h"
#include "app/shell_run.h"
#include "app/updater.h"
#include "device/discovery.h"
#include "device/thread_sleep_pause.h"
#include "firmware/firmware_image.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"
#include "ui/fonts.h"
#include "ui/guarded_call.h"
#include "ui/qt_message_boxes.h"

namespace {

using kt17::demo::DemoOptions;

constexpr int kFaultAtBlock = 100;

// Boxes for unattended runs: said on stderr instead of waiting for a click.
class StderrBoxes final : public kt17::MessageBoxes {
public:
    void show(const std::string& text, const std::string& caption, kt17::BoxIcon) override {
        std::fprintf(stderr, "kt17-demo: message box \"%s\" (caption \"%s\")\n", text.c_str(), caption.c_str());
    }
};

void applyFault(const std::string& fault, kt17::sim::SimInstrument& instrument) {
    if (fault == "erase") instrument.failErase(true);
    if (fault == "no-write-bits") instrument.optionByte = 0x00;
    if (fault == "busy") instrument.setFinish(kt17::sim::SimInstrument::Finish::EchoCode);
}

// Stages the session: plugs the instrument in and out, presses the button
// and decides when the run is over.
class Director {
public:
    Director(const DemoOptions& options, kt17::Updater& updater, kt17::sim::SimBackend& backend,
             std::shared_ptr<kt17::sim::SimInstrument> instrument)
        : options_(options), updater_(updater), backend_(backend), instrument_(std::move(instrument)) {
        instrument_->onBlockWritten([this](int blocks) { onBlock(blocks); });
        // Staging runs from the event loop like the window's own handlers, and
        // like them lets nothing it throws reach the loop.
        QTimer::singleShot(options_.plugAfterMs, &updater_.form(), [this] { kt17::RunGuarded([this] { plug(); }); });
        watch_.setInterval(50);
        QObject::connect(&watch_, &QTimer::timeout, &updater_.form(),
                         [this] { kt17::RunGuarded([this] { step(); }); });
        watch_.start();
        QTimer::singleShot(std::chrono::seconds(options_.timeoutS), &updater_.form(), [this] {
            timedOut_ = true;
            QApplication::quit();
        });
    }

    // The instrument outlives the director.
    ~Director() { instrument_->onBlockWritten(nullptr); }
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    bool timedOut() const { return timedOut_; }

private:
    void plug() {
        device_ = backend_.plug(kt17::Discovery::kVendorId, kt17::Discovery::kProductId, instrument_);
        plugged_ = true;
    }

    void onBlock(int blocks) {
        // Runs inside a transfer: act once the current tick has returned.
        if (blocks == options_.unplugAfterBlock && !unplugDone_) {
            unplugDone_ = true;
            QTimer::singleShot(0, &updater_.form(), [this] { kt17::RunGuarded([this] { unplug(); }); });
        }
        if (blocks == kFaultAtBlock && options_.fault == "wrong-sum") instrument_->answerWrongSum(1);
        if (blocks == kFaultAtBlock && options_.fault == "echo") instrument_->echoWrongData(1);
    }

    void unplug() {
        backend_.unplug(device_);
        plugged_ = false;
        if (options_.replugAfterMs >= 0) {
            replugPending_ = true;
            QTimer::singleShot(options_.replugAfterMs, &updater_.form(), [this] {
                kt17::RunGuarded([this] {
                    replugPending_ = false;
                    plug();
                });
            });
        }
    }

    bool updateRunning() {
        kt17::TMForm& form = updater_.form();
        return form.Timer2().enabled() || form.Timer3().enabled();
    }

    void step() {
        kt17::TMForm& form = updater_.form();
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

    const DemoOptions& options_;
    kt17::Updater& updater_;
    kt17::sim::SimBackend& backend_;
    std::shared_ptr<kt17::sim::SimInstrument> instrument_;
    kt17::sim::SimBackend::Plug device_{};
    QTimer watch_;
    bool plugged_ = false;
    bool unplugDone_ = false;
    bool replugPending_ = false;
    bool clickedThisConnection_ = false;
    bool timedOut_ = false;
    int updates_ = 0;
    int quietTicks_ = 0;
};

void printSummary(const kt17::sim::SimInstrument& instrument, bool timedOut) {
    const auto image = kt17::FirmwareImage();
    const auto flash = instrument.flash();
    const bool equal = std::equal(image.begin(), image.end(), flash.begin() + kt17::kFirstAddress);
    // Block writes the instrument accepted, a re-sent block counted again.
    std::printf("kt17-demo: block writes accepted %d (image blocks %zu), flash equals image: %s, "
                "state cell: 0x%02X%s\n",
                instrument.blocksWritten(), kt17::kFirmwareImageSize / 16, equal ? "yes" : "no",
                instrument.cell(kt17::cellFirmwareState), timedOut ? " (timed out)" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = kt17::demo::ParseDemoOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "kt17-demo: %s\n%s", error.c_str(), kt17::demo::DemoUsage());
        return 2;
    }
    if (options->help) {
        std::fputs(kt17::demo::DemoUsage(), stdout);
        return 0;
    }

    kt17::SwitchOffHighDpiScaling();
    QApplication application(argc, argv);
    kt17::InstallWindowFonts();

    kt17::sim::SimBackend backend;
    auto instrument = std::make_shared<kt17::sim::SimInstrument>();
    instrument->serial = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    instrument->setTransferDelay(std::chrono::microseconds(options->transferDelayUs));
    applyFault(options->fault, *instrument);

    kt17::ThreadSleepPause pause;
    kt17::QtMessageBoxes shownBoxes;
    StderrBoxes unattendedBoxes;
    kt17::MessageBoxes& boxes = options->quitWhenDone ? static_cast<kt17::MessageBoxes&>(unattendedBoxes)
                                                      : static_cast<kt17::MessageBoxes&>(shownBoxes);
    int status = 0;
    {
        kt17::Updater updater({backend, backend.hotplug(), pause, boxes, {}, kt17::FirmwareImage()});
        Director director(*options, updater, backend, instrument);
        updater.form().show();
        status = application.exec();
        printSummary(*instrument, director.timedOut());
        if (director.timedOut()) status = 1;
    }
    return status;
}

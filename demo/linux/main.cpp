// kt17-demo: the real window over a simulated instrument, so a newcomer can
// watch a whole update without hardware. It never touches a real device.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/updater.h"
#include "demo/linux/director.h"
#include "demo/options.h"
#include "device/thread_sleep_pause.h"
#include "firmware/firmware_image.h"
#include "sim/sim_backend.h"
#include "sim/sim_instrument.h"
#include "ui/qt/application.h"
#include "ui/qt/fonts.h"
#include "ui/qt/graphical_session.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/tmform.h"
#include "ui/ui_event_loop.h"

namespace {

using kt17::demo::DemoOptions;

// Boxes for unattended runs: said on stderr instead of waiting for a click.
class StderrBoxes final : public kt17::MessageBoxes {
public:
    // Returns at once, so an unattended run goes on where a real box would wait for a click.
    void show(const std::string& text, const std::string& caption, kt17::BoxIcon) override {
        std::fprintf(stderr, "kt17-demo: message box \"%s\" (caption \"%s\")\n", text.c_str(), caption.c_str());
    }
};

void printSummary(const kt17::sim::SimInstrument& instrument, bool timedOut) {
    const auto image = kt17::FirmwareImage();
    const auto flash = instrument.flash();
    // This form of std::equal takes its length from the image alone, so the flash must reach at
    // least kFirstAddress plus the image size.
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
    // Answered before the check for a graphical session, so the usage can be read without a
    // display.
    if (options->help) {
        std::fputs(kt17::demo::DemoUsage(), stdout);
        return 0;
    }

    if (!kt17::GraphicalSessionGiven()) {
        std::fputs(kt17::NoGraphicalSessionLine("kt17-demo").c_str(), stderr);
        return 1;
    }

    kt17::SwitchOffHighDpiScaling();
    kt17::WindowApplication application(argc, argv);
    kt17::InstallWindowFonts();

    // Declared before the backend that takes it, and so destroyed after it.
    kt17::UiEventLoop loop;
    kt17::sim::SimBackend backend(loop);
    auto instrument = std::make_shared<kt17::sim::SimInstrument>();
    instrument->serial = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    instrument->setTransferDelay(std::chrono::microseconds(options->transferDelayUs));
    // Sets up only erase, no-write-bits and busy; wrong-sum and echo are armed later by the
    // Director, when block 100 is written.
    kt17::demo::ApplyFault(options->fault, *instrument);

    kt17::ThreadSleepPause pause;
    kt17::NativeMessageBoxes shownBoxes;
    StderrBoxes unattendedBoxes;
    // The casts give both branches the common base type, which the conditional needs to yield a
    // reference to one of the two objects.
    kt17::MessageBoxes& boxes = options->quitWhenDone ? static_cast<kt17::MessageBoxes&>(unattendedBoxes)
                                                      : static_cast<kt17::MessageBoxes&>(shownBoxes);
    int status = 0;
    {
        // The scope ends these three in reverse order while the application, loop, backend and
        // boxes still exist. The director goes first and takes its block callback off the
        // instrument, which would otherwise keep pointing at it.
        kt17::TMForm form;
        kt17::Updater updater(form, loop, {backend, backend.hotplug(), pause, boxes, {}, kt17::FirmwareImage()});
        kt17::demo::Director director(*options, form, backend, instrument);
        // Blocks until the event loop quits; the summary has to follow inside the scope because it
        // asks the director whether time ran out.
        status = application.run([&form] { form.show(); }, shownBoxes);
        printSummary(*instrument, director.timedOut());
        // Only the timeout overrides the loop's status here. An update that failed shows in the
        // summary line, not in the exit code.
        if (director.timedOut()) status = 1;
    }
    return status;
}

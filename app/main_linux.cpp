// kt17-updater: the service-desk tool for the KT17 instrument.

#include <cstdio>
#include <memory>

#include "app/companion.h"
#include "app/shell_run.h"
#include "app/updater.h"
#include "device/hidraw_backend_linux.h"
#include "device/hotplug_factory.h"
#include "device/thread_sleep_pause.h"
#include "firmware/firmware_image.h"
#include "ui/tmform_linux.h"

namespace {

// The window with everything it runs on, torn down together.
class UpdaterProgram final : public kt17::ShellForm {
public:
    explicit UpdaterProgram(const kt17::ShellContext& context)
        : hotplug_(kt17::makeHotplugSource(backend_)),
          updater_(form_, context.loop,
                   {backend_, *hotplug_.source, pause_, context.boxes,
                    [this] { companion_ = std::make_unique<kt17::CompanionEnder>(); },
                    kt17::FirmwareImage(), kt17::FirmwareImageIsSynthetic()}) {
        if (kt17::FirmwareImageIsSynthetic()) {
            std::fputs("kt17-updater: this build carries the synthetic test image; "
                       "the update is disabled (configure with -DKT17_FIRMWARE_IMAGE=...)\n",
                       stderr);
        }
    }

    void show() override { form_.show(); }

private:
    std::unique_ptr<kt17::CompanionEnder> companion_;  // ends the companion program off the UI thread
    kt17::HidrawBackend backend_;
    kt17::HotplugChoice hotplug_;
    kt17::ThreadSleepPause pause_;
    kt17::TMForm form_;  // outlives the Updater, which hangs its hooks on it
    kt17::Updater updater_;
};

}  // namespace

int main(int argc, char** argv) {
    return kt17::RunShell(argc, argv, [](const kt17::ShellContext& context) {
        return std::make_unique<UpdaterProgram>(context);
    });
}

#pragma once

#include <cstdio>
#include <memory>

#include "app/companion.h"
#include "app/shell_run.h"
#include "app/updater.h"
#include "device/hotplug_factory.h"
#include "device/thread_sleep_pause.h"
#include "firmware/firmware_image.h"
#include "kt17_version.h"
#include "record/update_journal.h"

namespace kt17 {

// The tool as it ships: the platform's window over the platform's HID
// backend and hot-plug source, with real sleeps, the shell's boxes and the
// companion ender, all torn down together.
template <typename Backend, typename Window>
class ToolProgram final : public ShellForm {
public:
    explicit ToolProgram(const ShellContext& context)
        : hotplug_(makeHotplugSource(backend_)),
          updater_(form_, context.loop,
                   {backend_, *hotplug_.source, pause_, context.boxes,
                    [this] { companion_ = std::make_unique<CompanionEnder>(); }, FirmwareImage(),
                    FirmwareImageIsSynthetic(), &journal_}) {
        if (FirmwareImageIsSynthetic()) {
            std::fputs("kt17-updater: this build carries the synthetic test image; "
                       "the update is disabled (configure with -DKT17_FIRMWARE_IMAGE=...)\n",
                       stderr);
        }
    }

    void show() override { form_.show(); }

private:
    std::unique_ptr<CompanionEnder> companion_;  // ends the companion program off the UI thread
    Backend backend_;
    HotplugChoice hotplug_;
    ThreadSleepPause pause_;
    // The service record; one that cannot be written shows nothing in the window.
    UpdateJournal journal_{HistoryFile::userRecord(), kProgramWindow, KT17_VERSION_STRING, FirmwareImage()};
    Window form_;  // outlives the Updater, which hangs its hooks on it
    Updater updater_;
};

}  // namespace kt17

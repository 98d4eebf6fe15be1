#include "app/updater.h"

#include <utility>

#include "app/startup_caption.h"

namespace kt17 {

Updater::Updater(FormWindow& form, EventLoop& loop, UpdaterEnvironment environment)
    : form_(form),
      env_(std::move(environment)),
      exchange_(buffers_, link_, form_, env_.pause, env_.boxes),
      cells_(exchange_, env_.pause),
      polling_(link_, buffers_, exchange_, cells_, form_),
      update_(link_, buffers_, exchange_, cells_, form_, env_.boxes, env_.image, env_.updateObserver),
      gate_(update_, form_.Timer2(), form_.Timer3(), loop) {
    // The controller queues its first scan now; it runs once the event loop
    // does, after the window has been created.
    controller_ = std::make_unique<HidController>(env_.backend, env_.hotplug, loop);
    discovery_ = std::make_unique<Discovery>(link_, form_, *controller_);
    discovery_->afterEvent = [this] { update_.onLinkEvent(); };
    controller_->setEvents(*discovery_);
    wireWindow();
    FormCreate();
}

Updater::~Updater() {
    // Readers of input reports hand reports to the discovery handlers: stop
    // them before anything they reach goes.
    controller_.reset();
    // The window outlives the Updater: nothing it runs may reach it any more.
    form_.hooks() = FormHooks{};
}

void Updater::wireWindow() {
    FormHooks& hooks = form_.hooks();
    if (env_.updateLocked) {
        hooks.B1Click = [this] { env_.boxes.show(kTestImageRefusal, "", BoxIcon::Error); };
    } else {
        hooks.B1Click = [this] { gate_.B1Click(); };
    }
    hooks.Timer1Timer = [this] { polling_.Timer1Timer(); };
    hooks.Timer2Timer = [this] { gate_.Timer2Timer(); };
    hooks.Timer3Timer = [this] { gate_.Timer3Timer(); };
    hooks.FormClose = [this] { FormClose(); };
}

void Updater::FormCreate() {
    link_.SerialRead = false;
    if (env_.endCompanion) env_.endCompanion();
    link_.ModelText = StartupCaption();
    form_.setCaption(link_.ModelText);
}

void Updater::FormClose() {
    // Closing asks nothing, also during an update: it stops wherever it stands.
    update_.onWindowClosing();
    link_.ActiveDevice = nullptr;
}

}  // namespace kt17

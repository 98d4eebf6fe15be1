#include "ui/qt/platform_opening_watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <QMessageLogContext>
#include <QString>

#include "ui/qt/graphical_session.h"

namespace kt17 {
namespace {

// The one watch Qt's handler reaches. Qt may log from other threads (fonts
// load on one while the application object is made), so both the pointer and
// the watch's held lines are touched only under the lock.
std::mutex watchLock;
PlatformOpeningWatch* activeWatch = nullptr;

bool AboutThePlatform(const QMessageLogContext& context) {
    return context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0;
}

}  // namespace

PlatformOpeningWatch::PlatformOpeningWatch(std::string programName) : programName_(std::move(programName)) {
    const std::lock_guard<std::mutex> hold(watchLock);
    if (activeWatch != nullptr) return;
    activeWatch = this;
    watching_ = true;
    earlier_ = qInstallMessageHandler(&PlatformOpeningWatch::Handle);
}

PlatformOpeningWatch::~PlatformOpeningWatch() { end(); }

void PlatformOpeningWatch::end() {
    std::vector<HeldLine> held;
    {
        const std::lock_guard<std::mutex> hold(watchLock);
        if (!watching_) return;
        watching_ = false;
        qInstallMessageHandler(earlier_);
        activeWatch = nullptr;
        held.swap(held_);
    }
    for (const HeldLine& line : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, line.category.c_str());
        earlier_(line.type, context, line.text);
    }
}

void PlatformOpeningWatch::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtMessageHandler passOn = nullptr;
    {
        const std::lock_guard<std::mutex> hold(watchLock);
        PlatformOpeningWatch* watch = activeWatch;
        if (watch == nullptr) return;
        // The one fatal end while the application object is made: no platform
        // plugin could open the display it was given.
        if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
            std::fputs(NoReachableGraphicalSessionLine(watch->programName_).c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (type != QtFatalMsg && AboutThePlatform(context)) {
            watch->held_.push_back({type, context.category, text});
            return;
        }
        passOn = watch->earlier_;
    }
    passOn(type, context, text);
}

}  // namespace kt17

// A race of our own on purpose, in code that runs below Qt's event loop: a
// thread writes a plain int and posts a call that reads it on the UI thread.
// (Qt's queue does order the two, but ThreadSanitizer cannot see inside
// uninstrumented Qt, and that blindness is what the suppressions are for.)
// The tsan.canary test passes only if the race is still reported with the
// project's suppressions in force: it fails the day a line there hides races
// in our code, as a race: pattern naming a Qt module would.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

int shared = 0;  // deliberately unsynchronised

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QObject target;
    int seen = -1;
    std::thread writer([&target, &seen] {
        shared = 42;
        QMetaObject::invokeMethod(&target, [&seen] {
            seen = shared;
            QCoreApplication::quit();
        }, Qt::QueuedConnection);
    });
    QTimer::singleShot(5000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    writer.join();
    std::printf("read %d\n", seen);
    return 0;
}

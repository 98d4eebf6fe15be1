#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace kt17 {

// Qt ends the process with an abort and English lines when the display it was
// given cannot be opened (a DISPLAY whose server is gone, an X server that
// refuses the user, a Wayland socket that is not there). While a watch lives,
// which is while the application object is being made, such an end becomes
// one Russian line on standard error and exit status 1, as for no display at
// all; Qt's lines about its platform are held back meanwhile and passed on
// when the watch ends, so a platform that did open says what it said before.
// One watch at a time.
class PlatformOpeningWatch {
public:
    explicit PlatformOpeningWatch(std::string programName);
    ~PlatformOpeningWatch();
    PlatformOpeningWatch(const PlatformOpeningWatch&) = delete;
    PlatformOpeningWatch& operator=(const PlatformOpeningWatch&) = delete;

    // Ends the watch early: the earlier message handler back, held lines passed on.
    void end();

private:
    struct HeldLine {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::string programName_;
    QtMessageHandler earlier_ = nullptr;
    std::vector<HeldLine> held_;
    bool watching_ = false;
};

}  // namespace kt17

#pragma once

#include <string>

namespace kt17 {

// The command line Qt is given: the program's name and nothing else. The
// tool takes no options, and none of Qt's own (-reverse, -stylesheet FILE,
// -platform, ...) may change it or make it read a file; the platform plugin
// is still chosen through QT_QPA_PLATFORM. Must outlive the application
// object, which keeps referring to it.
class ApplicationArguments {
public:
    ApplicationArguments(int argc, char** argv)
        : name_(argc > 0 && argv != nullptr && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0]
                                                                                      : "kt17-updater") {}
    ApplicationArguments(const ApplicationArguments&) = delete;
    ApplicationArguments& operator=(const ApplicationArguments&) = delete;

    int& argc() { return argc_; }
    char** argv() { return argv_; }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {name_.data(), nullptr};
};

}  // namespace kt17

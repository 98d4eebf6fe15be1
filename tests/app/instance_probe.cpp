// Takes the single-instance lock as the program does and says what it got:
// "first" (then holds the lock until its standard input closes), or "second"
// or "noplace" followed by the instance name (the caption of the box the
// program would show). Exit code 0 in every case.
//
// Without arguments its places are the system's, as the program's are.
// "--runtime-root DIR" and "--home DIR" (or "--no-home") put them elsewhere,
// so that tests keep their locks in folders of their own.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/linux/single_instance.h"
#include "app/single_instance.h"

int main(int argc, char** argv) {
    kt17::LockPlaceInputs places = kt17::SystemLockPlaceInputs();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runtime-root") == 0 && i + 1 < argc) {
            places.runtimeRoot = argv[++i];
        } else if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
            places.home = argv[++i];
        } else if (std::strcmp(argv[i], "--no-home") == 0) {
            places.home.reset();
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    const std::string name = kt17::CurrentInstanceName();
    const auto attempt = kt17::TryInstanceLock(name, places);
    if (!attempt.lock) {
        const bool noPlace = attempt.outcome == kt17::InstanceLockOutcome::NoPlace;
        std::printf("%s\n%s\n", noPlace ? "noplace" : "second", name.c_str());
        return 0;
    }
    std::printf("first\n");
    std::fflush(stdout);
    char sink[64];
    while (::read(STDIN_FILENO, sink, sizeof sink) > 0) {
    }
    return 0;
}

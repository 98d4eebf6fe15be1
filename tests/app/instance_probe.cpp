// Takes the single-instance lock as the program does and says what it got:
// "first" (then holds the lock until its standard input closes), or "second"
// or "noplace" followed by the instance name (the caption of the box the
// program would show). Exit code 0 in every case.
#include <cstdio>
#include <unistd.h>

#include "app/linux/single_instance.h"
#include "app/single_instance.h"

int main() {
    const std::string name = kt17::CurrentInstanceName();
    const auto attempt = kt17::TryInstanceLock(name);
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

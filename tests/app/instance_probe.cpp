// Takes the single-instance lock as the program does and says what it got:
// "first" (then holds the lock until its standard input closes) or "second"
// followed by the instance name. Exit code 0 either way.
#include <cstdio>
#include <unistd.h>

#include "app/single_instance.h"

int main() {
    const std::string name = kt17::CurrentInstanceName();
    const auto lock = kt17::AcquireInstanceLock(name);
    if (!lock) {
        std::printf("second\n%s\n", name.c_str());
        return 0;
    }
    std::printf("first\n");
    std::fflush(stdout);
    char sink[64];
    while (::read(STDIN_FILENO, sink, sizeof sink) > 0) {
    }
    return 0;
}

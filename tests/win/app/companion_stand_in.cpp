// Stands in for the companion measurement program: says it runs, then does
// nothing for a minute.
#include <cstdio>

#include "device/win/kernel_handle.h"

int main() {
    std::puts("running");
    std::fflush(stdout);
    ::Sleep(60000);
    return 0;
}

// Stands in for the companion measurement program: does nothing for a minute.
#include "device/win/kernel_handle.h"

int main() {
    ::Sleep(60000);
    return 0;
}

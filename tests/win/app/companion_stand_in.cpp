// Stands in for the companion measurement program: does nothing for a minute.
#include "device/kernel_handle_win.h"

int main() {
    ::Sleep(60000);
    return 0;
}

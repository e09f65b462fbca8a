// Another program that holds a port, for tests: it opens the port with its
// own g_comPort, as the application does, and ends like the application.
//
//   port_holder COMn [--as-nobody]
//
// Prints "opened" or "failed " and the error text (code page 936 bytes) on
// stdout, then waits until its stdin ends and returns from main, so that the
// port object's destructor closes the port at exit. --as-nobody drops root's
// rights first (user and group 65534), for a user outside the device's group.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "port/com_port.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (argc > 2 && std::strcmp(argv[2], "--as-nobody") == 0 && ::geteuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
    }
    if (g_comPort.Open(argv[1]))
        std::printf("opened\n");
    else
        std::printf("failed %s\n", g_comPort.GetError().c_str());
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    return 0;
}

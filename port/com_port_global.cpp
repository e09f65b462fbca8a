#include "port/com_port.h"

// Fifth of the application's globals (after the line tables, the
// application, the status bar and the extension panel): destroyed after the
// window has gone, so its destructor closes the port and waits for the
// watcher last. GCC's init_priority orders globals across files.
CComPort g_comPort __attribute__((init_priority(1005)));

#include "port/com_port.h"

CComPort g_comPort;

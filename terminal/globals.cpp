#include "terminal/globals.h"

#include "terminal/terminal_app.h"

CTerminalApp theApp TELVARINDO_INIT_ORDER(2);
platform::toolkit::StatusBar g_statusBar TELVARINDO_INIT_ORDER(3);

namespace {
struct RxBufferOwner {
    RxBufferOwner() { g_pRxBuffer = new std::uint8_t[kRxBufferSize](); }
    ~RxBufferOwner() { FreeRxBuffer(); }
};
}  // namespace

std::uint8_t* g_pRxBuffer = nullptr;
static RxBufferOwner g_rxBufferOwner TELVARINDO_INIT_ORDER(6);

void FreeRxBuffer() {
    delete[] g_pRxBuffer;
    g_pRxBuffer = nullptr;
}

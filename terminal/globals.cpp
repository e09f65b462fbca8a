/*
 * Defines the globals with fixed construction priorities: theApp 2, the status bar 3 and the
 * receive-buffer owner 6. The owner allocates the zeroed buffer after the others exist and frees
 * it before they are destroyed.
 */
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

namespace {
std::string& IdleMessageText() {
    static std::string text = kIdleText;
    return text;
}
}  // namespace

const std::string& IdleMessage() { return IdleMessageText(); }
void SetIdleMessage(std::string text) {
    IdleMessageText() = text.empty() ? kIdleText : std::move(text);
}

void FreeRxBuffer() {
    delete[] g_pRxBuffer;
    g_pRxBuffer = nullptr;
}

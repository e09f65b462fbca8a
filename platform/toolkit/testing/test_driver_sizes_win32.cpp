// The test driver's size limits on Windows: the tracking sizes the default
// window procedure gives every framed top-level window (the program asks
// for none of its own), less the window's frame.
#include "platform/toolkit/win32/window_core.h"

#include <algorithm>

#include "platform/toolkit/testing/test_driver.h"
#include "platform/win32/windows_api.h"

namespace platform::toolkit::testing {

ClientSizeLimits SystemClientSizeLimits(Window& window) {
    if (!window.IsWindow()) return {};
    HWND hwnd = window.Core()->hwnd;
    RECT outer{}, client{};
    ::GetWindowRect(hwnd, &outer);
    ::GetClientRect(hwnd, &client);
    const int frameX = (outer.right - outer.left) - (client.right - client.left);
    const int frameY = (outer.bottom - outer.top) - (client.bottom - client.top);
    const auto less = [](int track, int frame) { return std::max(0, track - frame); };
    return {.smallest = {less(::GetSystemMetrics(SM_CXMINTRACK), frameX),
                         less(::GetSystemMetrics(SM_CYMINTRACK), frameY)},
            .largest = {less(::GetSystemMetrics(SM_CXMAXTRACK), frameX),
                        less(::GetSystemMetrics(SM_CYMAXTRACK), frameY)}};
}

}  // namespace platform::toolkit::testing

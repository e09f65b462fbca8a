// Rules of the send path shared with its tests.
#pragma once

#include <cstdint>
#include <string>

// A manual send longer than a tenth of the baud rate (about a second on the
// line) shows the busy caption while it is written; auto-send never does.
constexpr bool SendShowsBusy(int autoSend, std::uint32_t length, std::uint32_t baudRate) {
    return autoSend == 0 && length > baudRate / 10;
}

/*
 * Makes a stamp's text from its kind and value, each text ending in a blank.
 */
#include "terminal/rx_stamps.h"

#include <cstdio>

std::string StampText(StampKind kind, std::uint32_t value) {
    char text[32];
    if (kind == StampKind::Clock) {
        // E.g. 55800125 ms is 55800 s, shown as "[15:30:00.125] "; hours wrap at 24.
        const std::uint32_t seconds = value / 1000u;
        std::snprintf(text, sizeof text, "[%02u:%02u:%02u.%03u] ", seconds / 3600u % 24u,
                      seconds / 60u % 60u, seconds % 60u, value % 1000u);
    } else {
        std::snprintf(text, sizeof text, "[+%u.%03u] ", value / 1000u, value % 1000u);
    }
    return text;
}

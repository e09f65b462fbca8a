// Test seam: a stand-in for a serial driver that does not keep every line
// setting it is given, as some USB adapters silently change the word size,
// drop mark and space parity or give another stop-bit count.
//
// While a stand-in is installed, each line setting a device has accepted is
// handed to it, and the setting it returns is written to the device as the
// one the driver kept; the device then reads back and compares as always.
// Process-wide; installing an empty function restores the plain driver.
// Install and remove it while no device is being configured.
#pragma once

#include <functional>

#include "platform/serial/serial_device.h"

namespace platform {

using DriverStandIn = std::function<LineSettings(const LineSettings& given)>;

void installDriverStandIn(DriverStandIn standIn);

}  // namespace platform

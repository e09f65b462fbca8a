// Port discovery: the set of COM numbers present, from the device map.
#include <cstdlib>
#include <cstring>

#include "platform/devices/device_map.h"
#include "port/com_port.h"

void AddPortFromData(const char* data, std::uint32_t portBits[4]) {
    // The number begins at the fourth character, whatever the first three
    // are, and is read as atoi reads it.
    if (std::strlen(data) < 3) return;
    long number = std::strtol(data + 3, nullptr, 10);
    if (number < 1 || number > 128) return;
    auto bit = static_cast<std::uint32_t>(number - 1);
    portBits[bit / 32] |= 1u << (bit % 32);
}

int CComPort::DiscoverPorts(std::uint32_t portBits[4]) {
    for (int word = 0; word < 4; ++word) portBits[word] = 0;
    for (const platform::PortEntry& entry : platform::DeviceMap().scan())
        AddPortFromData(entry.name.c_str(), portBits);
    return 1;
}

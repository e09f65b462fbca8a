// The device map on Windows: the serial drivers' own COM map in the
// registry, HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, one value per port (name:
// the driver's device, such as "\Device\Serial0" or "\Device\VCP0"; data:
// the port's name, "COM3").
//
// COM numbers are the system's own. Values whose data is no string, or no
// "COMn" with n from 1 to 255, are skipped; numbers above 128 are read but
// not listed (the port list holds 128). With two values for one number the
// first in the key wins. The key is opened for reading only: the full
// access the classic code asked for is refused to ordinary users since
// Windows Vista, which would show them no port at all.
//
// Maker and product for the tooltip come from SetupAPI where the system
// has them: each device of the Ports class whose "PortName" is COMn gives
// its manufacturer and friendly name. Resolving needs no registry: every
// COMn, 1 to 255, opens through "\\.\COMn", so COM10 and above work too.
#include "platform/win32/windows_api.h"

#include <initguid.h>  // the next header then defines the class GUIDs it declares
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <map>

#include "platform/devices/device_map.h"
#include "platform/devices/serialcomm_win32.h"

namespace platform {

namespace {

constexpr int kListedNumbers = 128;  // what the port bitmap holds

struct Identity {
    std::string manufacturer;
    std::string product;
};

std::string deviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[256] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                             reinterpret_cast<BYTE*>(buffer), sizeof buffer - 2,
                                             nullptr) ||
        type != REG_SZ)
        return {};
    return win32::cp936FromWide(buffer);
}

// The Ports class's devices by COM number.
std::map<int, Identity> identitiesByNumber() {
    std::map<int, Identity> found;
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t portName[32] = {};
        DWORD size = sizeof portName - 2;
        DWORD type = 0;
        const LSTATUS read = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                                reinterpret_cast<BYTE*>(portName), &size);
        ::RegCloseKey(key);
        if (read != ERROR_SUCCESS || type != REG_SZ) continue;
        const std::optional<int> number = serialcomm::comNumber(win32::cp936FromWide(portName));
        if (!number) continue;
        found[*number] = {deviceProperty(devices, device, SPDRP_MFG),
                          deviceProperty(devices, device, SPDRP_FRIENDLYNAME)};
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return found;
}

}  // namespace

// Nothing to root on Windows: the map is the system's.
DeviceRoots DeviceRoots::fromEnvironment() { return DeviceRoots{}; }

std::optional<int> parseComName(std::string_view name) {
    const std::optional<int> number = serialcomm::comNumber(name);
    if (!number || *number > kListedNumbers) return std::nullopt;
    return number;
}

DeviceMap::DeviceMap(DeviceRoots roots) : roots_(std::move(roots)) {}

std::vector<PortEntry> DeviceMap::scan() const {
    std::vector<PortEntry> entries;
    std::map<int, Identity> identities;
    bool identitiesRead = false;
    for (const serialcomm::Value& value : serialcomm::readValues()) {
        const std::optional<int> number = serialcomm::comNumber(value.data);
        if (!number || *number > kListedNumbers) continue;
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const PortEntry& e) { return e.number == *number; }))
            continue;
        if (!identitiesRead) {
            identities = identitiesByNumber();
            identitiesRead = true;
        }
        PortEntry entry;
        entry.number = *number;
        entry.name = "COM" + std::to_string(*number);
        entry.devicePath = "\\\\.\\" + entry.name;
        entry.description = value.name;
        if (const auto found = identities.find(*number); found != identities.end()) {
            entry.usb.manufacturer = found->second.manufacturer;
            entry.usb.product = found->second.product;
            if (!found->second.product.empty()) entry.description += " " + found->second.product;
        }
        entries.push_back(std::move(entry));
    }
    // The program's own remote ports take the numbers the system leaves free.
    for (ListedRemotePort& listed : ListedRemotePorts()) {
        if (std::any_of(entries.begin(), entries.end(),
                        [&](const PortEntry& e) { return e.number == listed.number; }))
            continue;
        PortEntry entry;
        entry.number = listed.number;
        entry.name = "COM" + std::to_string(listed.number);
        entry.devicePath = listed.url;
        entry.description = listed.url;
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.number < b.number; });
    return entries;
}

std::optional<std::string> DeviceMap::resolve(std::string_view comName) const {
    const std::optional<int> number = serialcomm::comNumber(comName);
    if (!number) return std::nullopt;
    // A listed remote port of a number the system does not list is that
    // port; any other number opens as the system's, present or not.
    for (ListedRemotePort& listed : ListedRemotePorts()) {
        if (listed.number != *number) continue;
        for (const PortEntry& entry : scan())
            if (entry.number == *number) return entry.devicePath;
    }
    return "\\\\.\\COM" + std::to_string(*number);
}

}  // namespace platform

// The serial drivers' COM map in the registry (internal to the devices room
// on Windows): HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::serialcomm {

inline constexpr const wchar_t* kKeyPath = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr int kHighestNumber = 255;

struct Value {
    std::string name;  // the driver's device, "\Device\Serial0" (code page 936)
    std::string data;  // the port, "COM3"
};

// The key's string values (REG_SZ, or REG_EXPAND_SZ as some virtual-port
// drivers write them), in the key's order; values of any other type are
// skipped. Empty when the key is missing or may not be read.
std::vector<Value> readValues();

// n of "COMn" (any case of "COM", decimal digits only, no leading zero,
// trailing NULs and blanks ignored), n from 1 to 255; nullopt otherwise.
std::optional<int> comNumber(std::string_view name);

}  // namespace platform::serialcomm

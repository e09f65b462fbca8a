// The COM map's key in the tests' Wine prefix: values of a test's own in
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, as serial drivers write them, removed
// again when the object goes. Wine builds the key at each start of its
// server from the ports it finds; values written here last until the server
// ends. Names are "\Device\TelvarindoTest<tag>"; other tests' values may
// stand beside them (tests run two at a time), so tests look at their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class SerialCommValues {
public:
    SerialCommValues() = default;
    ~SerialCommValues();  // removes every value set through this object
    SerialCommValues(const SerialCommValues&) = delete;
    SerialCommValues& operator=(const SerialCommValues&) = delete;

    // A string value (REG_SZ), as a driver writes "COM3".
    bool setString(const std::string& tag, const std::string& data);
    // A value of any type with raw bytes (REG_DWORD, REG_BINARY, ...).
    bool setRaw(const std::string& tag, unsigned long type, const std::vector<std::uint8_t>& bytes);
    bool remove(const std::string& tag);
    // Removes the values that are no test's own: the ports Wine found on
    // the machine and listed, so that a program under test that opens the
    // first listed port gets one of the tests'.
    static bool removeMachinePorts();

    static std::string valueName(const std::string& tag) { return "\\Device\\TelvarindoTest" + tag; }

private:
    std::vector<std::string> tags_;
};

}  // namespace testing_support

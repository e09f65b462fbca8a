// The device map: which serial ports are present, under which COM number,
// and notices when ports come and go.
//
// How it works (Windows, device_map_win32.cpp): the serial drivers' own COM
// map, the string values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM ("COM3");
// numbers are the system's, COM1..255 are read and COM1..128 listed, values
// that are no string or name no COM port are skipped; resolve gives
// "\\.\COMn" for any COM1..255 (the system decides at open whether it
// is there); USB maker and product come from SetupAPI where it has them;
// the watcher waits on a change notice of that key. Roots are not used.
//
// How it works (Linux): a tty X is a candidate when <sysfs>/class/tty/X/device
// exists. A serial-core port (ttyS*) counts only when it is no phantom of the
// 8250 driver: its type attribute is not 0, or, where type cannot be read,
// other sysfs facts say so; the node is opened (non-blocking, TIOCGSERIAL)
// only where sysfs cannot tell (see sysfs_ttys_linux.h). Driver names tell
// nothing: on kernels with the serial-base bus the device link of every UART
// points at a generic "port" device.
// Numbers: ttyS0..31 -> COM1..32, ttyUSB0..31 -> COM33..64, ttyACM0..31 ->
// COM65..96, every other serial device takes a free number from COM97 to
// COM128 in name order. A device keeps the number it got while it is
// present, whatever comes and goes beside it; a freed number may be given
// again. Nothing is numbered beyond COM128, what the port bitmap holds.
// Bindings (a directory of symlinks "comN" -> device path) add ports and
// override numbers; a binding whose target reads "rfc2217://HOST:PORT" or
// "tcp://HOST:PORT" is a port on another machine, its URL the device path
// (no host is looked up while scanning; a malformed URL is ignored with a
// line on stderr); a device moved by a binding is listed once, under the
// binding's number. A binding counts only when its target is a serial
// terminal (never /dev/null or a file), and beyond COM128 it is ignored with
// a line on stderr. The kernel's active console (<sysfs>/class/tty/console/
// active) is never listed nor resolved, not even through a binding.
// Details: name order compares digit runs by value (ttyAMA2 before
// ttyAMA10); a native device whose number a binding took joins those from
// COM97 in that order; a bound device's path is its canonical target;
// <dev>/console counts as a console too; with two entries for one number
// ("COM5", "com5") the first in byte order wins.
// Roots come from TELVARINDO_SYSFS (default /sys), TELVARINDO_DEV (default
// /dev) and TELVARINDO_PORTS (default ~/.config/telvarindo/ports).
//
// Threads: DeviceMap is a value; scan and resolve read the file system and
// may be called from any thread. DeviceWatcher runs its own thread and calls
// the callback on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DeviceRoots {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
    std::string bindings;  // directory of comN symlinks
    static DeviceRoots fromEnvironment();
};

// What sysfs tells of a USB device: its own strings (each empty when the
// device has none) and its place on the bus ("1-2.3": bus 1, port 2 of the
// root hub, port 3 of the hub there), which tells two adapters of one make
// and without serial numbers apart. All empty for a device not on USB.
// The strings are the kernel's UTF-8, control bytes dropped, at most 128
// bytes each.
struct UsbIdentity {
    std::string manufacturer;
    std::string product;
    std::string serialNumber;
    std::string busPort;
    friend bool operator==(const UsbIdentity&, const UsbIdentity&) = default;
};

struct PortEntry {
    int number = 0;           // the N of COMN, 1 or more
    std::string name;         // "COMN"
    std::string devicePath;   // what open() is given
    std::string description;  // device path and, for USB, the product
    UsbIdentity usb;          // for a device on USB (a binding to one included)
};

// "COM12" -> 12. Case-insensitive prefix, decimal digits only, 1..128;
// anything else -> nullopt.
std::optional<int> parseComName(std::string_view name);

class DeviceMap {
public:
    explicit DeviceMap(DeviceRoots roots = DeviceRoots::fromEnvironment());

    // The ports present now, in ascending number. Unreadable entries are
    // skipped; never throws. Maps of one device tree share the numbers they
    // have given (process-wide).
    std::vector<PortEntry> scan() const;
    // The device path of "COMn", or nullopt when no such port is present.
    std::optional<std::string> resolve(std::string_view comName) const;

    const DeviceRoots& roots() const { return roots_; }

private:
    DeviceRoots roots_;
};

// Ports on other machines that the program itself names (the user's list,
// kept in its extras file), process-wide: a COM number and the port's URL
// (rfc2217://HOST:PORT or tcp://HOST:PORT, platform/serial/remote_address.h).
// Linux: each counts as a binding read after the bindings directory, so a
// binding of the same number wins. Windows: each is a port wherever the
// system lists none of that number, and resolves to its URL. Entries with a
// number outside 1..128, a malformed URL, or a number already listed are
// dropped when set. Whoever changes the list tells its port list so, as it
// would a port that came or went. Any thread.
struct ListedRemotePort {
    int number = 0;
    std::string url;
    friend bool operator==(const ListedRemotePort&, const ListedRemotePort&) = default;
};
void SetListedRemotePorts(const std::vector<ListedRemotePort>& ports);
// The list as kept: URLs canonical, in ascending number.
std::vector<ListedRemotePort> ListedRemotePorts();

enum class DeviceChange { Arrival, Removal };

// Watches the device directory, its pts subdirectory and the bindings
// directory with inotify (no polling) and, after about 200 ms of quiet
// following a burst of changes, rescans and calls the callback once with
// Removal when ports have gone and once with Arrival when ports have come.
// Changes that never fall quiet are rescanned after 2 s at the latest. The
// bindings directory is created when missing. The callback must not destroy
// its own watcher (the destructor joins the thread it runs on).
class DeviceWatcher {
public:
    using Callback = std::function<void(DeviceChange)>;
    DeviceWatcher(DeviceMap map, Callback callback);
    ~DeviceWatcher();  // stops the thread; no callback runs after it returns
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform

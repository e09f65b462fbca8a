#include "platform/devices/sysfs_ttys_linux.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/devices/fs_probe_linux.h"

namespace fs = std::filesystem;

namespace platform::devices_linux {

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// tty, tty0..tty63 (virtual terminals), console and ptmx are ttys of the
// kernel's own. In sysfs they have no device link, so the link test alone
// would leave them out; the names are checked as well so that nothing of
// theirs is ever listed whatever the tree looks like.
bool isKernelTerminal(std::string_view name) {
    if (name == "console" || name == "ptmx" || name == "tty") return true;
    return name.starts_with("tty") && allDigits(name.substr(3));
}

bool isSerialCoreName(std::string_view name) {
    return name.starts_with("ttyS") && allDigits(name.substr(4));
}

// Asked only where the type attribute cannot be read. O_NONBLOCK skips the
// carrier wait and O_NOCTTY keeps the node from becoming our controlling
// terminal; like any open of a UART it raises DTR and RTS, which is why
// sysfs is asked first.
bool serialCoreAnswersRealPort(const std::string& devicePath) {
    if (!isCharDevice(devicePath)) return false;
    UniqueFd fd(::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return false;
    serial_struct info{};
    if (::ioctl(fd.get(), TIOCGSERIAL, &info) != 0) return false;
    return info.type != PORT_UNKNOWN;
}

// The 8250 driver registers nr_uarts ports whether or not a UART answers at
// their addresses; the phantoms have type 0 (PORT_UNKNOWN).
bool isRealSerialCorePort(const std::string& classDir, const std::string& devicePath) {
    if (auto type = readNumberAttribute(classDir + "/type")) return *type != 0;
    return serialCoreAnswersRealPort(devicePath);
}

// The sysfs layout walked here, as on kernel 6.x (class entries are symlinks
// into /sys/devices; "device" points at the hardware the tty sits on):
//
//   /sys/class/tty/ttyUSB0/device -> /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0
//       usb-serial port; its interface is 1-2:1.0 and the USB device 1-2
//       holds /sys/devices/.../usb1/1-2/product ("FT232R USB UART"), two
//       levels up from the device link.
//   /sys/class/tty/ttyACM0/device -> /sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0
//       cdc-acm binds the interface itself: product is one level up.
//   /sys/class/tty/ttyS0/device  -> /sys/devices/pnp0/00:00/00:00:0/00:00:0.0
//       on kernels with the serial-base bus a generic "port" device; no
//       product anywhere above it.
//
// So the walk looks at the device directory and at most three parents, and
// never leaves the sysfs root.
constexpr int kProductSearchDepth = 4;

bool isBelow(const fs::path& dir, const fs::path& root) {
    auto rest = dir.lexically_relative(root);
    return !rest.empty() && *rest.begin() != ".." && rest != ".";
}

std::string findUsbProduct(const std::string& deviceLink, const std::string& sysfsRoot) {
    std::error_code error;
    fs::path root = fs::canonical(sysfsRoot, error);
    if (error) return {};
    fs::path dir = fs::canonical(deviceLink, error);
    if (error) return {};
    for (int level = 0; level < kProductSearchDepth && isBelow(dir, root); ++level) {
        if (auto product = readAttribute((dir / "product").string())) return *product;
        dir = dir.parent_path();
    }
    return {};
}

std::vector<std::string> sortedTtyNames(const std::string& classDir) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(classDir, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error))
        names.push_back(entries->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<NativeTty> listNativeTtys(const DeviceRoots& roots, const ConsoleGuard& consoles) {
    const std::string classRoot = roots.sysfs + "/class/tty";
    std::vector<NativeTty> ttys;
    for (const auto& name : sortedTtyNames(classRoot)) {
        if (isKernelTerminal(name) || consoles.isConsoleName(name)) continue;
        const std::string classDir = classRoot + "/" + name;
        std::error_code error;
        if (!fs::exists(classDir + "/device", error)) continue;
        std::string devicePath = roots.dev + "/" + name;
        // The node itself is checked too: another name for the console's
        // device must not be probed below.
        if (consoles.isConsoleNode(identifyNode(devicePath))) continue;
        if (isSerialCoreName(name) && !isRealSerialCorePort(classDir, devicePath)) continue;
        ttys.push_back({name, devicePath, findUsbProduct(classDir + "/device", roots.sysfs)});
    }
    return ttys;
}

}  // namespace platform::devices_linux

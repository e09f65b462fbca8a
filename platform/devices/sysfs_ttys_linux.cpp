#include "platform/devices/sysfs_ttys_linux.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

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

// The last resort, where sysfs cannot tell. O_NONBLOCK skips the carrier
// wait and O_NOCTTY keeps the node from becoming our controlling terminal;
// nothing here sets a modem line, but the kernel raises DTR and RTS on the
// first open of a UART and drops them on its last close, which is why sysfs
// is asked first. A phantom port has no UART for the lines to reach.
bool serialCoreAnswersRealPort(const std::string& devicePath) {
    if (!isCharDevice(devicePath)) return false;
    UniqueFd fd(::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return false;
    serial_struct info{};
    if (::ioctl(fd.get(), TIOCGSERIAL, &info) != 0) return false;
    return info.type != PORT_UNKNOWN;
}

enum class Answer { Yes, No, Unknown };

bool isBelow(const fs::path& dir, const fs::path& root) {
    auto rest = dir.lexically_relative(root);
    return !rest.empty() && *rest.begin() != ".." && rest != ".";
}

// The device a UART sits on. On kernels with the serial-base bus (6.5 on),
// the tty's device link leads to a "port" device below a "ctrl" device, both
// of subsystem serial-base, and the hardware is above them; before, the link
// leads to the hardware itself.
//
// Hardware that a bus or the firmware reported (pnp, pci, a device-tree
// platform device, ...) is a real UART. The 8250 driver's own platform
// device "serial8250" holds the ports of its built-in table and the phantoms
// alike, so it tells nothing; neither does a layout that cannot be read.
Answer hardwareAnswer(const std::string& deviceLink, const std::string& sysfsRoot) {
    std::error_code error;
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error) return Answer::Unknown;
    fs::path dir = fs::canonical(deviceLink, error);
    if (error) return Answer::Unknown;
    for (int level = 0; level < 4 && isBelow(dir, root); ++level) {
        auto subsystem = linkTargetName((dir / "subsystem").string());
        if (!subsystem) return Answer::Unknown;
        if (*subsystem == "serial-base") {
            dir = dir.parent_path();
            continue;
        }
        if (*subsystem == "platform" && dir.filename() == "serial8250") return Answer::Unknown;
        return Answer::Yes;
    }
    return Answer::Unknown;
}

// What the other serial-core attributes tell where type cannot be read: a
// port without a clock, or without an I/O and a memory address, has no UART
// behind it. Their presence proves nothing: the 8250 driver's built-in
// ports have an address and a clock whether or not a UART answers there.
Answer attributesAnswer(const std::string& classDir) {
    if (auto clock = readAddressAttribute(classDir + "/uartclk"); clock && *clock == 0)
        return Answer::No;
    auto ioPort = readAddressAttribute(classDir + "/port");
    auto memory = readAddressAttribute(classDir + "/iomem_base");
    if (ioPort && memory && *ioPort == 0 && *memory == 0) return Answer::No;
    return Answer::Unknown;
}

// The 8250 driver registers nr_uarts ports whether or not a UART answers at
// their addresses; the phantoms have type 0 (PORT_UNKNOWN). Where type cannot
// be read (missing, garbage, or readable by root only on older kernels),
// other sysfs facts decide, and only where they cannot is the node opened.
bool isRealSerialCorePort(const std::string& classDir, const std::string& devicePath,
                          const std::string& sysfsRoot) {
    if (auto type = readNumberAttribute(classDir + "/type")) return *type != 0;
    Answer answer = attributesAnswer(classDir);
    if (answer == Answer::Unknown) answer = hardwareAnswer(classDir + "/device", sysfsRoot);
    if (answer != Answer::Unknown) return answer == Answer::Yes;
    return serialCoreAnswersRealPort(devicePath);
}

// The sysfs layout walked here, as on kernel 6.x (class entries are symlinks
// into /sys/devices; "device" points at the hardware the tty sits on):
//
//   /sys/class/tty/ttyUSB0/device -> /sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0
//       usb-serial port; its interface is 1-2:1.0 and the USB device 1-2
//       holds idVendor, manufacturer ("FTDI"), product ("FT232R USB UART")
//       and serial ("A50285BI"), two levels up from the device link; the
//       strings are optional, idVendor is always there.
//   /sys/class/tty/ttyACM0/device -> /sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0
//       cdc-acm binds the interface itself: the USB device is one level up.
//   /sys/class/tty/ttyS0/device  -> /sys/devices/pnp0/00:00/00:00:0/00:00:0.0
//       on kernels with the serial-base bus a generic "port" device; no
//       USB device anywhere above it.
//
// So the walk looks at the device directory and at most three parents, and
// never leaves the sysfs root; the first directory with an idVendor or a
// product is the USB device.
constexpr int kUsbSearchDepth = 4;

// A string of the device's as a tooltip can show it: control bytes dropped,
// length bounded (the attribute is the device's own text, whatever it holds).
constexpr std::size_t kUsbStringLimit = 128;

std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) out += c;
        if (out.size() == kUsbStringLimit) break;
    }
    return out;
}

std::string usbString(const fs::path& usbDevice, const char* attribute) {
    return printable(readAttribute((usbDevice / attribute).string()).value_or(std::string()));
}

UsbIdentity findUsbDevice(const std::string& deviceLink, const std::string& sysfsRoot) {
    std::error_code error;
    fs::path root = fs::canonical(sysfsRoot, error);
    if (error) return {};
    fs::path dir = fs::canonical(deviceLink, error);
    if (error) return {};
    for (int level = 0; level < kUsbSearchDepth && isBelow(dir, root); ++level) {
        const auto product = readAttribute((dir / "product").string());
        if (product || readAttribute((dir / "idVendor").string())) {
            return {usbString(dir, "manufacturer"), printable(product.value_or(std::string())),
                    usbString(dir, "serial"), printable(dir.filename().string())};
        }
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
        if (isSerialCoreName(name) && !isRealSerialCorePort(classDir, devicePath, roots.sysfs))
            continue;
        ttys.push_back({name, devicePath, findUsbDevice(classDir + "/device", roots.sysfs)});
    }
    return ttys;
}

bool isSerialTerminalNode(const std::string& sysfsRoot, dev_t rdev) {
    const unsigned major = ::major(rdev);
    // Unix98 pseudo-terminal slaves (devpts, majors 136 to 143) are not in
    // sysfs; every other terminal is, under the tty class.
    if (major >= 136 && major <= 143) return true;
    std::error_code error;
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error) return false;
    const fs::path device = fs::canonical(
        sysfsRoot + "/dev/char/" + std::to_string(major) + ":" + std::to_string(::minor(rdev)),
        error);
    if (error || !isBelow(device, root)) return false;
    if (linkTargetName((device / "subsystem").string()) != "tty") return false;
    return !isKernelTerminal(device.filename().string());
}

}  // namespace platform::devices_linux

// A fake machine for the device map: a sysfs tree, a device directory and a
// bindings directory inside one temporary directory. Device nodes in it are
// symlinks to pseudo-terminal slaves the test owns; nothing of the real
// /sys or /dev is read.
#pragma once

#include <optional>
#include <string>

#include "platform/devices/device_map.h"
#include "tests/support/temp_dir.h"

namespace devices_test {

enum class DeviceLink { Present, Absent, Dangling };

struct TtySpec {
    std::string name{};
    std::optional<std::string> type =
        std::nullopt;  // content of the type attribute; "<dir>" makes it a directory
    DeviceLink link = DeviceLink::Present;
};

class FakeSystem {
public:
    FakeSystem() {
        dir.mkdir("sys/class/tty");
        dir.mkdir("dev");
        dir.mkdir("ports");
    }

    platform::DeviceRoots roots() const {
        return {dir.file("sys"), dir.file("dev"), dir.file("ports")};
    }
    std::string devPath(const std::string& name) const { return dir.file("dev/" + name); }

    // A tty on a hardware directory of its own under sys/devices.
    void addTty(const TtySpec& tty) const {
        const std::string classDir = "sys/class/tty/" + tty.name;
        dir.mkdir(classDir);
        if (tty.link == DeviceLink::Present) {
            dir.mkdir("sys/devices/platform/" + tty.name + "-hw");
            dir.symlink(dir.file("sys/devices/platform/" + tty.name + "-hw"), classDir + "/device");
        } else if (tty.link == DeviceLink::Dangling) {
            dir.symlink(dir.file("sys/devices/gone"), classDir + "/device");
        }
        if (tty.type == "<dir>")
            dir.mkdir(classDir + "/type");
        else if (tty.type)
            dir.write(classDir + "/type", *tty.type);
    }

    // A USB serial tty laid out as usb-serial (ttyUSB: device is the port
    // below the interface) or cdc-acm (ttyACM: device is the interface).
    void addUsbTty(const std::string& name, const std::string& product) const {
        const std::string usbDevice = "sys/devices/pci0000:00/usb1/1-" + name;
        if (!product.empty()) dir.write(usbDevice + "/product", product + "\n");
        std::string hardware = usbDevice + "/1-2:1.0";
        if (name.starts_with("ttyUSB")) hardware += "/" + name;
        dir.mkdir(hardware);
        dir.symlink(dir.file(hardware), "sys/class/tty/" + name + "/device");
    }

    void setActiveConsoles(const std::string& names) const {
        dir.write("sys/class/tty/console/active", names + "\n");
    }
    void addNode(const std::string& name, const std::string& target) const {
        dir.symlink(target, "dev/" + name);
    }
    void bind(const std::string& entry, const std::string& target) const {
        dir.symlink(target, "ports/" + entry);
    }

    testing_support::TempDir dir;
};

}  // namespace devices_test

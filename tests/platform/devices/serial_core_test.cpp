// Serial-core ports (ttyS*): the 8250 driver's phantoms told from real UARTs
// by sysfs, and the node opened only where sysfs cannot tell.
//
// Each port's node is a pseudo-terminal, which answers TIOCGSERIAL with
// ENOTTY: had the scan asked the node, the port would be left out. inotify
// shows whether the node was opened at all.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/devices/device_map.h"
#include "tests/platform/devices/fake_system.h"
#include "tests/support/pty_pair.h"

namespace {

using devices_test::FakeSystem;

// Tells whether a file was opened since the watch began.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    bool opened() const {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// A device on the way to the hardware: its directory below sys/devices and
// its subsystem ("" for none).
struct Level {
    std::string dir;
    std::string subsystem;
};

struct SerialCoreCase {
    const char* what;
    std::map<std::string, std::string> attributes;  // of the tty, "type" among them
    std::vector<Level> levels;                       // from the hardware down to the tty's device
    bool listed;
    bool opened;
};

void build(const FakeSystem& system, const SerialCoreCase& c, const std::string& node) {
    std::string dir = "sys/devices";
    for (const Level& level : c.levels) {
        dir += "/" + level.dir;
        system.dir.mkdir(dir);
        if (!level.subsystem.empty())
            system.dir.symlink(system.dir.file("sys/bus/" + level.subsystem), dir + "/subsystem");
    }
    system.dir.mkdir("sys/class/tty/ttyS1");
    system.dir.symlink(system.dir.file(dir), "sys/class/tty/ttyS1/device");
    for (const auto& [name, value] : c.attributes)
        system.dir.write("sys/class/tty/ttyS1/" + name, value + "\n");
    system.addNode("ttyS1", node);
}

TEST(SerialCorePorts, SysfsDecidesWhereItCanAndOnlyThenIsTheNodeAsked) {
    const std::vector<Level> pnp = {{"pnp0", ""},
                                    {"00:04", "pnp"},
                                    {"00:04:0", "serial-base"},
                                    {"00:04:0.0", "serial-base"}};
    const std::vector<Level> legacyPool = {{"platform", ""},
                                           {"serial8250", "platform"},
                                           {"serial8250:0", "serial-base"},
                                           {"serial8250:0.1", "serial-base"}};
    const std::vector<Level> pciOldLayout = {{"pci0000:00", ""}, {"0000:00:16.3", "pci"}};
    const std::vector<Level> deviceTree = {{"platform", ""},
                                           {"soc", "platform"},
                                           {"fe215040.serial", "platform"},
                                           {"fe215040.serial:0", "serial-base"},
                                           {"fe215040.serial:0.0", "serial-base"}};
    const std::vector<Level> noSubsystem = {{"platform", ""}, {"mystery-hw", ""}};
    const std::map<std::string, std::string> legacyAddress = {{"port", "0x2F8"},
                                                              {"iomem_base", "0x0"},
                                                              {"uartclk", "1843200"}};
    const std::vector<SerialCoreCase> cases = {
        {"type 4", {{"type", "4"}}, legacyPool, true, false},
        {"type 0", {{"type", "0"}}, pnp, false, false},
        {"no type, on a pnp device behind the serial-base bus", {}, pnp, true, false},
        {"no type, on a pci device (layout before serial-base)", {}, pciOldLayout, true, false},
        {"no type, on a device-tree UART", {{"type", "abc"}}, deviceTree, true, false},
        {"no clock", {{"type", "junk"}, {"uartclk", "0"}}, pnp, false, false},
        {"neither I/O nor memory address", {{"port", "0x0"}, {"iomem_base", "0x0"}}, legacyPool,
         false, false},
        {"the 8250 driver's own table: asked", legacyAddress, legacyPool, false, true},
        {"no subsystem to go by: asked", {}, noSubsystem, false, true},
        {"garbage everywhere: asked",
         {{"type", "\xff\x01"}, {"uartclk", "fast"}, {"port", "0xZZ"}, {"iomem_base", ""}},
         legacyPool, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::PtyPair pty;
        FakeSystem system;
        build(system, c, pty.slavePath());
        OpenWatch watch(pty.slavePath());
        ASSERT_TRUE(watch.valid());
        const auto ports = platform::DeviceMap(system.roots()).scan();
        EXPECT_EQ(ports.size(), c.listed ? 1u : 0u);
        if (c.listed && !ports.empty()) {
            EXPECT_EQ(ports[0].number, 2);
        }
        EXPECT_EQ(watch.opened(), c.opened);
    }
}

}  // namespace

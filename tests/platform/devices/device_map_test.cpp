/*
 * Checks how DeviceMap turns a tty class tree, a dev directory and a directory of COM bindings
 * into numbered ports. FakeSystem builds those trees under a scratch directory, and
 * pseudo-terminal pairs stand in wherever a real character device is needed. Each test writes the
 * files first, then builds a DeviceMap from system.roots() and calls scan() for the listing or
 * resolve() for one COM name. Native ttys are numbered by family, bindings and the program's
 * remote ports take numbers over, and the active console is dropped from both scan and resolve. A
 * device keeps its number across fresh DeviceMap objects, so the numbering outlives any one map.
 */
#include "platform/devices/device_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/devices/fake_system.h"
#include "tests/support/pty_pair.h"

namespace {

namespace fs = std::filesystem;
using devices_test::DeviceLink;
using devices_test::FakeSystem;
using devices_test::TtySpec;
using platform::DeviceMap;
using platform::PortEntry;

using Listing = std::vector<std::pair<int, std::string>>;  // (number, device path)

// Reduces entries to (number, path) pairs. Along the way it checks that every entry's name is
// "COM" followed by its number, so each test that lists ports also checks the naming.
Listing listingOf(const std::vector<PortEntry>& entries) {
    Listing listing;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.name, "COM" + std::to_string(entry.number));
        listing.emplace_back(entry.number, entry.devicePath);
    }
    return listing;
}

// ---------------------------------------------------------------- numbering

struct NumberingCase {
    const char* what;
    std::vector<TtySpec> ttys;
    // Holds tty names, not paths; the loop below turns them into paths under the fake dev root
    // with devPath.
    std::vector<std::pair<int, std::string>> expected;  // (number, tty name)
};

TEST(DeviceMapScan, NumbersTtysByFamilyAndTheRestFrom97) {
    // Families take fixed blocks: ttySn is n+1, ttyUSBn is 33+n and ttyACMn is 65+n, for n up to
    // 31. For example, ttyUSB31 gives 64 and ttyACM1 gives 66. Anything else, including ttyS40 and
    // ttyUSB32, goes from 97 in name order with digits compared by value, so ttyAMA2 comes before
    // ttyAMA10. A ttyS type of 0 drops the port, and whitespace around the type is accepted.
    const std::vector<NumberingCase> cases = {
        {"fixed families, first and last of each",
         {{"ttyS0", "4"}, {"ttyS31", "4"}, {"ttyUSB0"}, {"ttyUSB31"}, {"ttyACM0"}, {"ttyACM31"}},
         {{1, "ttyS0"},
          {32, "ttyS31"},
          {33, "ttyUSB0"},
          {64, "ttyUSB31"},
          {65, "ttyACM0"},
          {96, "ttyACM31"}}},
        {"others from 97 in name order, numbers by value",
         {{"ttyAMA10"}, {"ttyAMA2"}, {"rfcomm0"}, {"ttyS40", "4"}, {"ttyUSB32"}, {"ttyACM1"}},
         {{66, "ttyACM1"},
          {97, "rfcomm0"},
          {98, "ttyAMA2"},
          {99, "ttyAMA10"},
          {100, "ttyS40"},
          {101, "ttyUSB32"}}},
        {"phantom serial-core ports (type 0) left out",
         {{"ttyS0", "0"}, {"ttyS1", "4\n"}, {"ttyS2", "0\n"}, {"ttyS3", " 1 "}},
         {{2, "ttyS1"}, {4, "ttyS3"}}},
        {"kernel terminals left out even with a device link",
         {{"tty"}, {"tty0"}, {"tty1"}, {"tty63"}, {"console"}, {"ptmx"}, {"ttyUSB0"}},
         {{33, "ttyUSB0"}}},
        {"only ttys whose device link leads somewhere",
         {{"ttyUSB1", std::nullopt, DeviceLink::Absent},
          {"ttyUSB2", std::nullopt, DeviceLink::Dangling},
          {"ttyUSB3"}},
         {{36, "ttyUSB3"}}},
        {"unreadable type and no node to ask: left out",
         {{"ttyS4", "<dir>"}, {"ttyS5", "abc"}, {"ttyS6", ""}, {"ttyS7", "4"}},
         {{8, "ttyS7"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own FakeSystem, so no case's ttys are seen by another.
        FakeSystem system;
        for (const auto& tty : c.ttys) system.addTty(tty);
        Listing expected;
        for (const auto& [number, tty] : c.expected)
            expected.emplace_back(number, system.devPath(tty));
        EXPECT_EQ(listingOf(DeviceMap(system.roots()).scan()), expected);
    }
}

TEST(DeviceMapScan, UnreadableTypeIsAskedOfTheDriver) {
    // A pseudo-terminal answers TIOCGSERIAL with ENOTTY: not a serial-core
    // port, so a ttyS whose type cannot be read and whose node is one is
    // left out, while the node was opened without harm.
    testing_support::PtyPair pty;
    FakeSystem system;
    system.addTty({"ttyS2", "garbage"});
    // Points the fake dev entry at the pty slave, so the driver query on the unreadable-type path
    // reaches a real terminal.
    system.addNode("ttyS2", pty.slavePath());
    EXPECT_TRUE(DeviceMap(system.roots()).scan().empty());
}

// A USB product is appended in parentheses after the device path. An empty product, or a product
// that is a directory, leaves the bare path.
TEST(DeviceMapScan, DescribesUsbDevicesWithTheirProduct) {
    FakeSystem system;
    system.addUsbTty("ttyUSB0", "FT232R USB UART");
    system.addUsbTty("ttyACM0", "Pico");
    system.addUsbTty("ttyUSB1", "");
    system.dir.mkdir("sys/devices/pci0000:00/usb1/1-ttyUSB1/product");  // a directory: no product
    system.addTty({"ttyS0", "4"});
    // ttyS0 keeping its bare path shows that the upward search for a product stops at the sysfs
    // root.
    system.dir.write("product", "outside sysfs");  // above the root: never reached

    std::map<int, std::string> descriptions;
    for (const auto& entry : DeviceMap(system.roots()).scan())
        descriptions[entry.number] = entry.description;
    EXPECT_EQ(descriptions, (std::map<int, std::string>{
                                {1, system.devPath("ttyS0")},
                                {33, system.devPath("ttyUSB0") + " (FT232R USB UART)"},
                                {34, system.devPath("ttyUSB1")},
                                {65, system.devPath("ttyACM0") + " (Pico)"},
                            }));
}

TEST(DeviceMapScan, IdentifiesUsbDevicesForTellingThemApart) {
    FakeSystem system;
    const std::string hub = "sys/devices/pci0000:00/usb1/";
    // A ttyUSB's directory sits one level below the USB interface ("1-2:1.0/ttyUSB0"), while an
    // ACM tty's device link points at the interface itself. The identity must be found from either
    // depth.
    auto usbTty = [&](const std::string& tty, const std::string& device, bool acm) {
        const std::string port = hub + device + "/" + device + ":1.0" + (acm ? "" : "/" + tty);
        system.dir.mkdir(port);
        system.dir.symlink(system.dir.file(port), "sys/class/tty/" + tty + "/device");
    };
    system.dir.write(hub + "1-2/idVendor", "0403\n");
    system.dir.write(hub + "1-2/manufacturer", "FTDI\n");
    system.dir.write(hub + "1-2/product", "FT232R USB UART\n");
    // The expected serial "A50285BI" shows that the control byte and the trailing newline are
    // dropped.
    system.dir.write(hub + "1-2/serial", std::string("A50\x01") + "285BI\n");  // control byte
    usbTty("ttyUSB0", "1-2", false);
    system.dir.write(hub + "1-4.3/idVendor", "1a86\n");  // no strings at all (a CH340)
    usbTty("ttyUSB1", "1-4.3", false);
    system.dir.write(hub + "1-3/idVendor", "2e8a\n");
    system.dir.write(hub + "1-3/product", "Pico\n");
    usbTty("ttyACM0", "1-3", true);
    system.addTty({"ttyS0", "4"});

    std::map<int, platform::UsbIdentity> identities;
    for (const auto& entry : DeviceMap(system.roots()).scan()) identities[entry.number] = entry.usb;
    // The last field is the USB device's directory name ("1-4.3" for a hub port). It is filled
    // even when the device has no strings, and a non-USB tty gets an empty identity.
    EXPECT_EQ(identities, (std::map<int, platform::UsbIdentity>{
                              {1, {}},
                              {33, {"FTDI", "FT232R USB UART", "A50285BI", "1-2"}},
                              {34, {"", "", "", "1-4.3"}},
                              {65, {"", "Pico", "", "1-3"}},
                          }));
}

// Each scan below is a fresh map, as each open and each list is.
Listing scanOf(const FakeSystem& system) { return listingOf(DeviceMap(system.roots()).scan()); }

// rfcomm0, ttyAMA0 and ttyAMA1 have no family, so they take 97, 98 and 99 in name order.
TEST(DeviceMapNumbers, ADeviceKeepsItsNumberWhileItIsPresent) {
    FakeSystem system;
    for (const char* name : {"rfcomm0", "ttyAMA0", "ttyAMA1", "ttyUSB0"}) system.addTty({name});
    EXPECT_EQ(scanOf(system), (Listing{{33, system.devPath("ttyUSB0")},
                                       {97, system.devPath("rfcomm0")},
                                       {98, system.devPath("ttyAMA0")},
                                       {99, system.devPath("ttyAMA1")}}));

    // The middle one goes: the others stay where they were.
    fs::remove_all(system.dir.file("sys/class/tty/ttyAMA0"));
    const Listing withoutMiddle{{33, system.devPath("ttyUSB0")},
                                {97, system.devPath("rfcomm0")},
                                {99, system.devPath("ttyAMA1")}};
    EXPECT_EQ(scanOf(system), withoutMiddle);
    EXPECT_EQ(DeviceMap(system.roots()).resolve("COM99"), system.devPath("ttyAMA1"));
    // 98 is free now, and nothing is found there, not even the departed device.
    EXPECT_EQ(DeviceMap(system.roots()).resolve("COM98"), std::nullopt);

    // A newcomer takes the freed number; the one that left, back again, is
    // a newcomer too.
    system.addTty({"ttyAMA5"});
    system.addTty({"ttyAMA0"});
    // Both newcomers arrive in one scan and are placed in name order. ttyAMA0 takes the lowest
    // free number, 98, and ttyAMA5 takes the next, 100, because ttyAMA1 still holds 99.
    EXPECT_EQ(scanOf(system), (Listing{{33, system.devPath("ttyUSB0")},
                                       {97, system.devPath("rfcomm0")},
                                       {98, system.devPath("ttyAMA0")},
                                       {99, system.devPath("ttyAMA1")},
                                       {100, system.devPath("ttyAMA5")}}));
}

TEST(DeviceMapNumbers, ADeviceMovedByABindingKeepsItsNewNumber) {
    testing_support::PtyPair pty;
    FakeSystem system;
    system.addTty({"ttyS0", "4"});
    system.addTty({"ttyAMA0"});
    system.bind("com1", pty.slavePath());
    // The binding takes COM1, so ttyS0 joins the ports numbered from 97. In name order ttyAMA0
    // comes before ttyS0, so ttyS0 ends up at 98.
    EXPECT_EQ(scanOf(system), (Listing{{1, pty.slavePath()},
                                       {97, system.devPath("ttyAMA0")},
                                       {98, system.devPath("ttyS0")}}));
    // The binding goes; ttyS0 stays at COM98 while it is present.
    fs::remove(system.dir.file("ports/com1"));
    // With the binding gone, COM1 is free, yet ttyS0 does not return to it: its remembered number
    // wins over its family number.
    EXPECT_EQ(scanOf(system),
              (Listing{{97, system.devPath("ttyAMA0")}, {98, system.devPath("ttyS0")}}));
}

TEST(DeviceMapNumbers, NothingIsNumberedBeyondCom128) {
    testing_support::PtyPair pty;
    FakeSystem system;
    // 33 ttys with no family need 97 to 129, but only 97 to 128 exist, so ttyAMA32 gets no number.
    for (int n = 0; n < 33; ++n) system.addTty({"ttyAMA" + std::to_string(n)});
    system.bind("com129", pty.slavePath());
    // Leading zeros are read past, so this is 300 and out of range, like the overflowing binding
    // below.
    system.bind("COM00300", pty.slavePath());
    system.bind("com99999999999999999999", pty.slavePath());

    ::testing::internal::CaptureStderr();
    const Listing listing = scanOf(system);
    DeviceMap(system.roots()).scan();  // a second scan says nothing more
    const std::string said = ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(listing.size(), 32u);
    EXPECT_EQ(listing.front(), (std::pair<int, std::string>{97, system.devPath("ttyAMA0")}));
    EXPECT_EQ(listing.back(), (std::pair<int, std::string>{128, system.devPath("ttyAMA31")}));
    EXPECT_EQ(DeviceMap(system.roots()).resolve("COM129"), std::nullopt);
    // Four lines: one for each of the three rejected bindings and one for ttyAMA32. The second
    // scan adds none, so each warning is printed only once even when the DeviceMap is new.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << said;
    EXPECT_NE(said.find("ports/com129 ignored: COM numbers go from 1 to 128"), std::string::npos)
        << said;
    EXPECT_NE(said.find("ports/COM00300 ignored"), std::string::npos) << said;
    EXPECT_NE(said.find("ttyAMA32 not listed"), std::string::npos) << said;
}

// Roots that do not exist, or files where directories belong, must yield an empty listing rather
// than an error.
TEST(DeviceMapScan, MissingOrMalformedRootsGiveNoPorts) {
    FakeSystem system;
    platform::DeviceRoots nowhere{system.dir.file("none/sys"), system.dir.file("none/dev"),
                                  system.dir.file("none/ports")};
    EXPECT_TRUE(DeviceMap(nowhere).scan().empty());

    system.dir.write("flat/sys/class/tty", "a file where a directory belongs");
    system.dir.write("flat/ports", "a file too");
    platform::DeviceRoots flat{system.dir.file("flat/sys"), system.dir.file("dev"),
                               system.dir.file("flat/ports")};
    EXPECT_TRUE(DeviceMap(flat).scan().empty());
}

// ----------------------------------------------------------------- bindings

// Bindings need real character devices: two pseudo-terminals stand in.
// Expected paths are written "@A"/"@B" for their slaves, else relative to
// the fake system's directory.
struct BindingCase {
    const char* what;
    std::vector<TtySpec> ttys;
    std::vector<std::pair<std::string, std::string>> nodes;     // dev name -> target
    std::vector<std::pair<std::string, std::string>> bindings;  // entry -> target
    std::vector<std::pair<int, std::string>> expected;
};

// The two pseudo-terminal pairs give every case two real terminals, A and B, as binding and node
// targets.
class DeviceMapBindings : public ::testing::Test {
protected:
    std::string expand(const FakeSystem& system, const std::string& token) const {
        if (token == "@A") return a.slavePath();
        if (token == "@B") return b.slavePath();
        // Relative targets starting with ".." are kept as written, so the binding itself is
        // relative. For example, "../dev/ttyACM0" is read from the ports directory and reaches
        // dev/ttyACM0.
        if (token.starts_with("/") || token.starts_with("..")) return token;
        if (token.find("://") != std::string::npos) return token;  // a remote port
        return system.dir.file(token);
    }
    // Order matters: ttys first, then dev nodes redirected to the ptys, then bindings that may
    // point at those nodes.
    void build(const FakeSystem& system, const BindingCase& c) const {
        for (const auto& tty : c.ttys) system.addTty(tty);
        for (const auto& [name, target] : c.nodes) system.addNode(name, expand(system, target));
        for (const auto& [entry, target] : c.bindings) system.bind(entry, expand(system, target));
    }
    Listing expected(const FakeSystem& system, const BindingCase& c) const {
        Listing listing;
        for (const auto& [number, token] : c.expected)
            listing.emplace_back(number, expand(system, token));
        return listing;
    }

    testing_support::PtyPair a, b;
};

TEST_F(DeviceMapBindings, AddOverrideAndSkip) {
    const std::vector<BindingCase> cases = {
        {"a binding adds a port", {}, {}, {{"com5", "@A"}}, {{5, "@A"}}},
        {"a binding takes a native number; the native moves to 97",
         {{"ttyS0", "4"}, {"ttyS1", "4"}},
         {},
         {{"com1", "@A"}},
         {{1, "@A"}, {2, "dev/ttyS1"}, {97, "dev/ttyS0"}}},
        {"a bound native device is listed once, under the binding's number",
         {{"ttyUSB0"}, {"ttyUSB1"}},
         {{"ttyUSB0", "@A"}},
         {{"com7", "dev/ttyUSB0"}},
         {{7, "@A"}, {34, "dev/ttyUSB1"}}},
        {"relative target, upper-case entry",
         {{"ttyACM0"}},
         {{"ttyACM0", "@B"}},
         {{"COM9", "../dev/ttyACM0"}},
         {{9, "@B"}}},
        {"first of two entries for one number wins (byte order)",
         {},
         {},
         {{"com5", "@B"}, {"COM5", "@A"}},
         {{5, "@A"}}},
        {"bindings that point nowhere or are misnamed are skipped",
         {},
         {},
         {{"com3", "missing"},
          {"com4", "dev"},
          {"com6", "fake_regular_file"},
          {"com0", "@A"},
          {"com129", "@A"},
          {"comx", "@A"},
          {"com", "@A"},
          {"port1", "@A"},
          {"com12", "@B"}},
         {{12, "@B"}}},
        {"bindings to remote ports, in canonical form; malformed ones skipped",
         {{"ttyS4", "4"}},
         {},
         {{"com20", "rfc2217://rack7:2001"},
          {"com21", "TCP://[::1]:04000"},
          {"com5", "tcp://10.0.0.9:23"},
          {"com22", "rfc2217://rack7"},
          {"com23", "tcp://rack7:0"},
          {"com24", "tcp://rack7:70000"},
          {"com25", "rfc2217://:2001"}},
         {{5, "tcp://10.0.0.9:23"},
          {20, "rfc2217://rack7:2001"},
          {21, "tcp://[::1]:4000"},
          {97, "dev/ttyS4"}}},
        {"bindings to what is no terminal, or leads nowhere, are skipped",
         {},
         {},
         {{"com1", "/dev/null"},
          {"com2", "loop-a"},
          {"com3", "/" + std::string(300, 'x')},
          {"com4", "ports"},
          {"com5", "@A"},
          {std::string("com6\xff"), "@B"},
          {"com7", "odd \x01\xfe name"}},
         {{5, "@A"}, {7, "@B"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        // These files are shared by every case. ports/com8 is a regular file, so no case lists an
        // 8; loop-a and loop-b form a link cycle; and the odd-named link leads to B.
        system.dir.write("fake_regular_file", "not a device");
        system.dir.write("ports/com8", "a regular file, not a link");
        system.dir.symlink(system.dir.file("loop-b"), "loop-a");
        system.dir.symlink(system.dir.file("loop-a"), "loop-b");
        system.dir.symlink(b.slavePath(), "odd \x01\xfe name");
        build(system, c);
        EXPECT_EQ(listingOf(DeviceMap(system.roots()).scan()), expected(system, c));
    }
}

TEST_F(DeviceMapBindings, TheProgramsRemotePortsFollowTheBindings) {
    FakeSystem system;
    system.bind("com20", "rfc2217://rack7:2001");
    system.bind("com5", a.slavePath());
    // A program-wide list. Only numbers 1 to 128 with a host and a port are kept, the first entry
    // for a number wins, and the result is canonical and sorted by number.
    platform::SetListedRemotePorts({{20, "tcp://other:1"},
                                    {21, "RFC2217://rack8:02002"},
                                    {22, "rfc2217://nohost"},
                                    {0, "tcp://a:1"},
                                    {129, "tcp://a:1"},
                                    {21, "tcp://second:1"},
                                    {9, "tcp://[::1]:23"}});
    EXPECT_EQ(platform::ListedRemotePorts(),
              (std::vector<platform::ListedRemotePort>{
                  {9, "tcp://[::1]:23"}, {20, "tcp://other:1"}, {21, "rfc2217://rack8:2002"}}));
    const DeviceMap map(system.roots());
    EXPECT_EQ(listingOf(map.scan()), (Listing{{5, a.slavePath()},
                                              {9, "tcp://[::1]:23"},
                                              {20, "rfc2217://rack7:2001"},
                                              {21, "rfc2217://rack8:2002"}}));
    EXPECT_EQ(map.resolve("COM21"), "rfc2217://rack8:2002");
    // COM20 is both bound and listed remotely; the scan and resolve both take the binding's
    // target.
    EXPECT_EQ(map.resolve("COM20"), "rfc2217://rack7:2001") << "the binding wins";
    // The listed remote ports are global and read at each call, so an existing map stops resolving
    // COM21. Clearing them also keeps later tests from seeing them.
    platform::SetListedRemotePorts({});
    EXPECT_EQ(map.resolve("COM21"), std::nullopt);
}

// Other character devices are terminals only when sysfs files them under
// the tty class, and not the kernel's own (ptmx, tty, console, ttyN).
TEST_F(DeviceMapBindings, OnlySerialTerminalsCount) {
    FakeSystem system;
    // Makes sys/dev/char/MAJOR:MINOR a link to a device directory whose subsystem link names the
    // class, which is where a node's device number is looked up.
    auto sysfsEntry = [&](const std::string& numbers, const std::string& device,
                          const std::string& subsystem) {
        system.dir.mkdir("sys/devices/" + device);
        system.dir.symlink(system.dir.file("sys/class/" + subsystem),
                           "sys/devices/" + device + "/subsystem");
        system.dir.symlink(system.dir.file("sys/devices/" + device), "sys/dev/char/" + numbers);
    };
    sysfsEntry("1:3", "virtual/mem/null", "mem");
    sysfsEntry("5:2", "virtual/tty/ptmx", "tty");
    sysfsEntry("204:64", "platform/fe201000.serial/tty/ttyAMA0", "tty");
    // The host's own /dev/null and /dev/ptmx are used; their device numbers, 1:3 and 5:2, are
    // looked up in the fake sysfs. One files under mem and the other is the kernel's ptmx, so both
    // are left out.
    system.bind("com1", "/dev/null");
    system.bind("com2", "/dev/ptmx");
    const std::string uart = system.dir.file("ttyAMA0-node");
    const std::string unknown = system.dir.file("unknown-node");
    // Creating device nodes needs privileges, so the test is skipped where mknod fails.
    if (::mknod(uart.c_str(), S_IFCHR | 0600, makedev(204, 64)) != 0 ||
        ::mknod(unknown.c_str(), S_IFCHR | 0600, makedev(204, 65)) != 0)
        GTEST_SKIP() << "mknod not permitted here";
    system.bind("com3", uart);
    system.bind("com4", unknown);  // no sysfs entry: cannot be told
    EXPECT_EQ(listingOf(DeviceMap(system.roots()).scan()), (Listing{{3, uart}}));
}

TEST_F(DeviceMapBindings, BoundNativeKeepsItsProduct) {
    FakeSystem system;
    system.addUsbTty("ttyUSB0", "CP2102");
    system.addNode("ttyUSB0", a.slavePath());
    system.bind("com3", system.devPath("ttyUSB0"));
    auto ports = DeviceMap(system.roots()).scan();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].number, 3);
    // The listing shows the pty the node leads to, yet the product still comes from ttyUSB0's
    // sysfs entry.
    EXPECT_EQ(ports[0].description, a.slavePath() + " (CP2102)");
    EXPECT_EQ(ports[0].usb.product, "CP2102");
}

// ------------------------------------------------------------------ console

TEST_F(DeviceMapBindings, ConsoleIsNeverListedNorResolved) {
    const std::vector<BindingCase> cases = {
        {"active consoles by name",
         {{"ttyS0", "4"}, {"ttyS1", "4"}, {"ttyUSB0"}},
         {},
         {},
         {{2, "dev/ttyS1"}, {33, "dev/ttyUSB0"}}},
        {"bindings to the console's node, directly or through a link",
         {{"ttyS0", "4"}},
         {{"ttyS0", "@A"}},
         {{"com2", "dev/ttyS0"}, {"com3", "@A"}, {"com4", "@B"}},
         {{4, "@B"}}},
        {"a native tty whose node is the console under another name",
         {{"ttyUSB0"}},
         {{"ttyS0", "@A"}, {"ttyUSB0", "@A"}},
         {},
         {}},
        {"/dev/console is always the console", {}, {{"console", "@B"}}, {{"com1", "@B"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        system.setActiveConsoles("tty0 ttyS0");
        build(system, c);
        DeviceMap map(system.roots());
        const Listing listing = expected(system, c);
        EXPECT_EQ(listingOf(map.scan()), listing);
        // COM1 to COM8 must resolve exactly to what the scan lists, so resolve keeps the console
        // out too.
        for (int n = 1; n <= 8; ++n) {
            std::optional<std::string> path;
            for (const auto& [number, devicePath] : listing)
                if (number == n) path = devicePath;
            EXPECT_EQ(map.resolve("COM" + std::to_string(n)), path) << n;
        }
    }
}

TEST_F(DeviceMapBindings, ConsoleIsRecognisedByDeviceNumber) {
    // A second node of the console's device, under a name of its own:
    // path comparison cannot see it, the device number can.
    struct stat info {};
    ASSERT_EQ(::stat(a.slavePath().c_str(), &info), 0);
    FakeSystem system;
    const std::string copy = system.dir.file("copy-of-console");
    // The new node has the same device number as the pty slave that ttyS0's node leads to.
    if (::mknod(copy.c_str(), S_IFCHR | 0600, info.st_rdev) != 0)
        GTEST_SKIP() << "mknod not permitted here";
    system.setActiveConsoles("ttyS0");
    system.addNode("ttyS0", a.slavePath());
    system.bind("com5", copy);
    system.bind("com6", b.slavePath());
    EXPECT_EQ(listingOf(DeviceMap(system.roots()).scan()), (Listing{{6, b.slavePath()}}));
}

// ------------------------------------------------------------------ resolve

TEST_F(DeviceMapBindings, Resolve) {
    FakeSystem system;
    system.addTty({"ttyS1", "4"});
    system.bind("com5", a.slavePath());
    DeviceMap map(system.roots());
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"COM2", system.devPath("ttyS1")},
        {"com5", a.slavePath()},
        {"COM05", a.slavePath()},
        {"COM3", std::nullopt},
        {"COM97", std::nullopt},
        {"", std::nullopt},
        {"COM", std::nullopt},
        {"COM300", std::nullopt},
        {"ttyS1", std::nullopt},
        {system.devPath("ttyS1"), std::nullopt},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(map.resolve(name), path) << name;
}

TEST(ParseComName, Cases) {
    // Only "COM" in any case followed by decimal digits alone, with a value from 1 to 128, is
    // accepted. Signs, spaces, hex, trailing bytes (including NUL) and digit strings past any
    // integer are rejected.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"COM1", 1},
        {"COM12", 12},
        {"com3", 3},
        {"cOm128", 128},
        {"COM007", 7},
        {"COM0", std::nullopt},
        {"COM129", std::nullopt},
        {"COM255", std::nullopt},
        {"COM", std::nullopt},
        {"", std::nullopt},
        {"CO", std::nullopt},
        {"COM-1", std::nullopt},
        {"COM+1", std::nullopt},
        {"COM 1", std::nullopt},
        {"COM1 ", std::nullopt},
        {"COM1a", std::nullopt},
        {"COM0x10", std::nullopt},
        {"XCOM1", std::nullopt},
        {"LPT1", std::nullopt},
        {"COM99999999999999999999", std::nullopt},
        {std::string("COM1\0", 5), std::nullopt},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(platform::parseComName(name), number) << name;
}

// -------------------------------------------------------------------- roots

class ScopedEnv {
public:
    // Saves the variable's value at construction so the destructor can put the environment back
    // whatever the test did.
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~ScopedEnv() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void set(const char* value) const { ::setenv(name_, value, 1); }
    void unset() const { ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals are used
    // here.
    const char* name_;
    // Empty when the variable was unset, so the destructor unsets it instead of setting it to an
    // empty value.
    std::optional<std::string> saved_;
};

TEST(DeviceRoots, FromEnvironment) {
    // HOME is saved too, because the test changes it and then removes it.
    ScopedEnv sysfs("TELVARINDO_SYSFS"), dev("TELVARINDO_DEV"), ports("TELVARINDO_PORTS"),
        home("HOME");
    sysfs.set("/tmp/s");
    dev.set("/tmp/d");
    ports.set("/tmp/p");
    auto roots = platform::DeviceRoots::fromEnvironment();
    EXPECT_EQ(roots.sysfs, "/tmp/s");
    EXPECT_EQ(roots.dev, "/tmp/d");
    EXPECT_EQ(roots.bindings, "/tmp/p");

    sysfs.unset();
    dev.unset();
    ports.unset();
    home.set("/home/someone");
    roots = platform::DeviceRoots::fromEnvironment();
    EXPECT_EQ(roots.sysfs, "/sys");
    EXPECT_EQ(roots.dev, "/dev");
    // With no overrides, the bindings directory is .config/telvarindo/ports under HOME.
    EXPECT_EQ(roots.bindings, "/home/someone/.config/telvarindo/ports");

    home.unset();
    roots = platform::DeviceRoots::fromEnvironment();
    // Without HOME, the bindings path is still absolute and ends the same way.
    EXPECT_TRUE(roots.bindings.ends_with("/.config/telvarindo/ports")) << roots.bindings;
    EXPECT_TRUE(roots.bindings.starts_with("/")) << roots.bindings;
}

}  // namespace

// One serial device: exclusive open, line settings, queues, events, transfers.
//
// How it works (Windows, serial_device_win32.cpp): "\\.\COMn" opened for
// overlapped I/O with share mode 0 (the system's own exclusive use); every
// line setting goes through a DCB and is read back and compared; the queue
// sizes (4096 each way) and timeouts (reads take what is queued; a write
// gets 250 ms per byte) are set at open; waitEvent is WaitCommEvent,
// queued is ClearCommError's input count, purge is PurgeComm; a blocked
// write is released by cancelling its I/O, a pending event wait by
// SetCommMask.
//
// How it works (Linux): the device is opened non-blocking, made exclusive with
// flock(LOCK_EX|LOCK_NB), a UUCP lock file (see uucp_lock_linux.h) and
// TIOCEXCL, and put in raw mode (receiver on, modem lines ignored, flow
// control as the setting says, none at first, received bytes passed as they come, also those with a parity or
// framing error). Line settings go through termios2 so that any rate can be
// set (BOTHER), and are read back: what the driver did not keep is refused.
// Blocking calls (write, waitEvent) wait in poll() on the device and on
// internal eventfds, so they cost no CPU while nothing happens and other
// threads can release them at once.
//
// Threads: open, configure and close belong to one owner thread. queued, read,
// write, waitEvent, purge and the releasing calls (setEventMask, abortWrite)
// may be called from other threads at the same time; close waits until calls
// that are inside the device have left it, after releasing any that block.
// Only one write and one waitEvent may be in progress at a time (the caller
// serialises writers).
//
// Remote ports (Linux and Windows): a path that reads "rfc2217://HOST:PORT" or
// "tcp://HOST:PORT" (remote_address.h) opens a connection to a serial server
// instead of a node, with the same contract (see remote_port.h): a malformed
// address or a host that does not resolve is kNoSuchPort, a server that does
// not answer within 3 s ETIMEDOUT, a dropped connection kDeviceGone.
//
// Failures come back as Status/Result. A device that has gone away (adapter
// pulled, pseudo-terminal master closed) makes every call fail with
// kDeviceGone; it never reads as "no data".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/status.h"

namespace platform {

enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };
// RtsCts: the driver holds back output while CTS is dropped and drives RTS
// itself. XonXoff: both directions, with DC3/DC1 (0x13/0x11) in the data.
enum class FlowControl : std::uint8_t { None = 0, RtsCts = 1, XonXoff = 2 };

struct LineSettings {
    std::uint32_t baudRate = 1200;
    std::uint8_t dataBits = 8;  // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    FlowControl flow = FlowControl::None;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Events a waitEvent can report; the same bit values as the serial events
// the port object's algorithms were written against.
enum SerialEvent : unsigned {
    kEventRxChar = 0x0001,   // bytes are queued for reading
    kEventTxEmpty = 0x0004,  // the transmit side has gone empty
};

// Error codes of the layer's own (the system's error number is used where
// there is one: errno on Linux, the Win32 error on Windows).
inline constexpr int kDeviceGone = 10001;   // the device vanished
inline constexpr int kNotOpen = 10002;      // call on a closed device
inline constexpr int kRefused = 10003;      // line setting refused
inline constexpr int kNoEventMask = 10004;  // waitEvent with an event mask of 0
inline constexpr int kNoSuchPort = 10005;   // the name names no port
inline constexpr int kNoModemLines = 10006; // the driver has no modem lines
inline constexpr int kNoModemWait = 10007;  // the driver cannot wait for a line change

// Modem lines, as bits of one word: the two this side drives and the four
// the other side drives.
enum ModemLine : unsigned {
    kLineDtr = 0x01,
    kLineRts = 0x02,
    kLineCts = 0x10,
    kLineDsr = 0x20,
    kLineDcd = 0x40,
    kLineRi = 0x80,
};
inline constexpr unsigned kOutputLines = kLineDtr | kLineRts;
inline constexpr unsigned kInputLines = kLineCts | kLineDsr | kLineDcd | kLineRi;

// Why an open failed, from its code, as the user is told it. Linux: a
// refused access (EACCES, EPERM; the user not in dialout) is NoPermission,
// a node that is not there (ENOENT, ENODEV, ENXIO) or a name that names no
// port (kNoSuchPort) Absent, everything else InUse.
// Windows: ERROR_ACCESS_DENIED is the port held by another program (share
// mode 0 refuses the second opener so), a port that is not there (no such
// device, a name no COM port has, kNoSuchPort) is Absent, anything else
// InUse.
enum class OpenFailure { InUse, NoPermission, Absent };
OpenFailure openFailureOf(int code);

// Refuses (kRefused) what a 16550-style UART cannot do, as serial drivers
// do: data bits outside 5..8, 5 data bits with 2 stop bits, 6..8 data bits
// with 1.5 stop bits, a rate outside 110..921600. Pure, any system.
Status checkLineSupported(const LineSettings& settings);

// Linux only (line_settings_linux.cpp): the termios mapping.
// The termios control flags a line setting maps to, without the rate. Pure;
// tested by table, since pseudo-terminals cannot show these flags.
struct ControlFlags {
    std::uint32_t set = 0;    // bits to set in c_cflag
    std::uint32_t clear = 0;  // bits to clear in c_cflag before setting
};
// Refuses (kRefused) what the hardware cannot do: data bits outside 5..8,
// 5 data bits with 2 stop bits, 6..8 data bits with 1.5 stop bits, a rate
// outside 110..921600 or 0. 1.5 stop bits with 5 data bits is CS5|CSTOPB.
Result<ControlFlags> mapLineSettings(const LineSettings& settings);
// The reverse, for reading a device's setting back from its c_cflag and rate:
// CSTOPB with CS5 reads as 1.5 stop bits, CSTOPB otherwise as 2. Pure.
LineSettings lineSettingsFromFlags(std::uint32_t controlFlags, std::uint32_t baudRate);
// The c_cflag bits of a setting as they stand, unchecked (what a driver
// that rewrites a setting would hold). Pure.
std::uint32_t wordFormatFlags(const LineSettings& settings);
// Flow control in termios: RtsCts is CRTSCTS in c_cflag, XonXoff is IXON
// and IXOFF in c_iflag (IXANY never: any byte restarting the output would
// undo the other side's XOFF). `mask` holds every bit flow control decides,
// `set` those of the given choice. Reading back, RtsCts wins over XonXoff
// and a half-set XON/XOFF reads as none. Pure.
struct FlowFlags {
    std::uint32_t controlSet = 0, controlMask = 0;  // c_cflag
    std::uint32_t inputSet = 0, inputMask = 0;      // c_iflag
};
FlowFlags flowFlags(FlowControl flow);
FlowControl flowFromFlags(std::uint32_t controlFlags, std::uint32_t inputFlags);

// What a driver kept of the line it was given, compared field by field:
// data bits, stop bits, parity (on, odd, sticky) and the rate, which may lie
// within kRateTolerancePercent of the one asked (drivers report the rate
// their clock divisor really gives). A pseudo-terminal has no line and
// forces 8 data bits without parity, so there only the stop bits and the
// rate are compared. A difference is kRefused, with the fields named. Pure.
struct KeptLine {
    std::uint32_t controlFlags = 0;  // c_cflag
    std::uint32_t rate = 0;          // bit/s
};
Status compareKeptLine(const KeptLine& given, const KeptLine& kept, bool pseudoTerminal);
inline constexpr std::uint32_t kRateTolerancePercent = 3;

class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();  // closes
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;
    // Trades the devices (open or closed) this object and other hold, so
    // that a device opened on one thread can be taken over by the object
    // its user works with. No call may be inside either while this runs.
    void swap(SerialDevice& other) noexcept { state_.swap(other.state_); }

    // Opens the device at path for reading and writing, exclusively. A second
    // opener, in this process or another, and a live owner of the device's
    // lock file are refused (EBUSY; Windows: ERROR_ACCESS_DENIED). A device
    // the caller may not open fails with EACCES or EPERM. A device this
    // object holds is closed first. Windows takes only "\\.\COMn" paths
    // (n 1..255, what DeviceMap::resolve gives); anything else is refused
    // with kNoSuchPort before the system is asked.
    Status open(const std::string& path);
    bool isOpen() const;
    // Releases blocked calls, waits until they have left, closes the device
    // and removes its lock file. Harmless when closed. A write it releases
    // returns the count written so far; a waitEvent it releases fails with
    // kNotOpen.
    void close();

    // Applies the whole setting, flow control included. A refused setting (mapLineSettings, a rate
    // or flags the driver rejects, or a field the driver did not keep, see
    // compareKeptLine) leaves the device as it was.
    Status configure(const LineSettings& settings);
    // The setting the device has now (as far as the driver reports it).
    Result<LineSettings> currentSettings() const;

    // Number of bytes queued for reading.
    Result<std::uint32_t> queued() const;
    // Reads up to capacity queued bytes; never waits for more to arrive.
    Result<std::size_t> read(void* buffer, std::size_t capacity);
    // Writes and blocks until every byte has been taken by the driver, at
    // most 250 ms per byte in all. A timed-out or aborted write returns the
    // count written so far (success). A write that fails before any byte
    // went out returns the error; one that fails later returns the count
    // that went out, and the next call meets the error.
    Result<std::size_t> write(const void* data, std::size_t length);
    // Releases a write in progress (it returns what it has written). Any
    // thread. A write that starts after this call is not affected.
    void abortWrite();
    // True when every byte written has left: the output queue is empty (and,
    // where the driver shows it, the last character has left the UART).
    // Unlike kEventTxEmpty it is asked, so it answers while bytes keep
    // arriving. Any thread.
    Result<bool> outputDrained() const;
    // Drops the bytes queued for input and/or output.
    Status purge(bool input, bool output);

    // Selects the events waitEvent reports. Any thread. Changing the mask
    // ends a pending waitEvent with 0, as a 0 mask does.
    void setEventMask(unsigned mask);
    // Blocks without polling until an event of the mask happens and returns
    // its bits; returns 0 when the mask was changed meanwhile; fails with
    // kNoEventMask at once when the mask is 0, and with kDeviceGone or an
    // errno failure on a device error. kEventTxEmpty is reported once per
    // change to empty after a write.
    Result<unsigned> waitEvent();

    // Modem lines and break. A driver without modem lines (pseudo-terminals,
    // some USB adapters) fails these with kNoModemLines; a break there may
    // succeed and do nothing, as the driver chooses.
    //
    // Raises or drops the output lines named in `lines` (kLineDtr, kLineRts).
    // Under RtsCts flow control the driver drives RTS; asking for it then
    // is refused (kRefused).
    Status setOutputLines(unsigned lines, bool raised);
    // The input lines (kInputLines) raised now, with the output lines as the
    // driver reports them.
    Result<unsigned> modemLines() const;
    // Holds the line in break (space) while on.
    Status setBreak(bool on);
    // Blocks until one of the input lines changes, then returns modemLines().
    // Fails with kNoModemWait at once where the driver cannot wait (the
    // caller looks from time to time instead), with kNotOpen when close or
    // cancelModemWait released it. One wait at a time; any thread.
    Result<unsigned> waitModemChange();
    // Releases a pending waitModemChange. Any thread.
    void cancelModemWait();

private:
    Status openRemote(const std::string& url);  // see remote_port.h

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform

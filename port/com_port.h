// The system's serial port: one object, g_comPort, used by the window and
// by every sender thread.
//
// It holds the name of the port and the wanted line setting, opens the
// device (resolving "COMn" through the device map), configures it, runs a
// watcher thread that tells the main window when bytes are waiting, and
// transfers bytes. Operations report success as 1 and failure as 0; the
// text of the last failure is kept for the window to show.
//
// Threads: Open, BeginOpen, FinishOpen, Close, ApplySettings and Read run
// on the window's thread;
// Write may be called from any thread (writers are serialised here, one
// write at a time); IsOpen, the counters and m_bTxEmpty are atomic words
// that every thread sees at once. Close releases a write that is blocked in
// the device, ends the watcher's pending event wait, and waits for the
// watcher to end before it returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/serial/serial_device.h"
#include "port/arrival_clock.h"

// Posted (never sent) to the main window when received bytes are waiting.
inline constexpr unsigned WM_PORT_DATA = 0x0400 + 620;  // WM_USER + 620 = 1644
// Posted once by the watcher when the open device has hung up (adapter
// pulled, pseudo-terminal master closed); DeviceGone() then says so until
// the port is closed. The watcher ends after it.
inline constexpr unsigned WM_PORT_GONE = 0x0400 + 621;
// Posted by the modem-line watch when the input lines (CTS, DSR, DCD, RI)
// change, and once when it learns they cannot be told; ModemLines() has
// the state.
inline constexpr unsigned WM_PORT_LINES = 0x0400 + 622;
// Posted when a connect started by BeginOpen has ended, one way or the
// other; FinishOpen completes it. Never posted for an abandoned connect.
inline constexpr unsigned WM_PORT_CONNECTED = 0x0400 + 623;
// Posted when the settings thread of a port on another machine has sent a
// setting (see ApplySettings).
inline constexpr unsigned WM_PORT_SETTINGS = 0x0400 + 624;

class CComPort {
public:
    CComPort();
    virtual ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Flags of ApplySettings: which line fields reach the device.
    static constexpr int kFlagBaudRate = 1;
    static constexpr int kFlagByteSize = 2;
    static constexpr int kFlagStopBits = 4;
    static constexpr int kFlagParity = 8;
    static constexpr int kFlagFlowControl = 16;
    static constexpr int kAllFlags =
        kFlagBaudRate | kFlagByteSize | kFlagStopBits | kFlagParity | kFlagFlowControl;

    int IsOpen() const;
    // 1 while the port is open on a device that has hung up.
    int DeviceGone() const;
    int Purge();
    // Opens the port and waits for it, a port on another machine too.
    int Open(const char* portName);
    // Reaching a port on another machine can take seconds (up to 3 s to
    // connect, up to a second for each setting its server leaves
    // unanswered), which the window must not sit through. BeginOpen opens a
    // local port at once, exactly as Open does, and gives kOpened or
    // kOpenFailed; a remote one it starts on a thread of its own and gives
    // kConnecting: WM_PORT_CONNECTED follows, and FinishOpen then completes
    // the open (1 open, 0 failed with the text in GetError, -1 when no
    // connect had ended: a notice of one since abandoned). Close and every
    // later open abandon a connect under way: its outcome is dropped and
    // its connection closed; it touches nothing of this object meanwhile.
    static constexpr int kOpenFailed = 0;
    static constexpr int kOpened = 1;
    static constexpr int kConnecting = 2;
    int BeginOpen(const char* portName);
    int FinishOpen();
    // 1 between a BeginOpen that gave kConnecting and its FinishOpen or
    // abandonment.
    int IsConnecting() const;
    // Closes the port, or abandons the connect under way.
    void Close();
    // Sends the wanted line fields named by flags to the open device; 1
    // done (or the port closed: taken at the next open), 0 refused with the
    // text in GetError. On a port on another machine every setting takes a
    // round trip to its server, up to a second and more for one it leaves
    // unanswered: the whole wanted setting goes to a settings thread and 1
    // comes back at once. Each setting sent there posts WM_PORT_SETTINGS;
    // once none is pending, TakeSettingsRefusal says whether the server
    // refused one since (it then keeps the setting it had, which
    // DeviceSettings shows).
    int ApplySettings(int flags);
    int SettingsPending() const;
    int TakeSettingsRefusal();
    void SetError(std::string text);
    std::string GetError() const;

    // Transfers (the watcher side is WatcherProc).
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t capacity);
    // How long the device was quiet before the bytes read since the last
    // call (the longest silence of at least 10 ms that ended at one of
    // them; 0 when none): where the device paused, whatever the watcher's
    // pauses did to the times of the reads. Window thread, after a Read.
    std::uint32_t QuietMsBeforeRead();
    std::uint32_t Write(const std::uint8_t* data, std::uint32_t length);

    // Fills the four-word port bitmap with the ports present; always 1.
    int DiscoverPorts(std::uint32_t portBits[4]);

    // 1 when every byte written has left the port (asked of the device, so
    // it answers while the watcher is busy with arriving bytes and reports
    // nothing); 0 while bytes are still going out or the port is closed.
    int TxDrained() const;

    // Releases a write blocked in the device (it returns what it wrote), so
    // that its thread can be ended. Any thread.
    void AbortWrite();

    static unsigned WatcherProc(void* param);

    // Tests: runs on the writing thread as each write of bytes reaches the
    // device, to look at what the writer shows while it is blocked. Set
    // while no write is in progress.
    std::function<void()> m_onWriteStart;

    // The setting the open device has now, as its driver reports it (for
    // diagnostics and tests); a failure when the port is closed.
    platform::Result<platform::LineSettings> DeviceSettings() const;

    std::string m_strPortName = "COM1";
    std::string m_strLastError;
    // The open device; null whenever the port is closed.
    std::atomic<platform::SerialDevice*> m_hComm{nullptr};
    std::atomic<std::uint32_t> m_nRxTotal{0};
    std::atomic<std::uint32_t> m_nTxTotal{0};
    std::atomic<std::uint32_t> m_dwBaudRate{1200};
    std::uint8_t m_nByteSize = 8;
    std::uint8_t m_nParity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint8_t m_nStopBits = 0;  // 0 one, 1 one and a half, 2 two
    std::atomic<int> m_bTxEmpty{0};
    std::atomic<int> m_bDeviceGone{0};
    // Counts the successful opens: a sender that saw one session open knows
    // a port closed and opened again (perhaps another device) since.
    std::atomic<std::uint32_t> m_nOpenSession{0};
    std::unique_ptr<std::thread> m_pWatcher;

    // Line control (line_control.cpp). The states at open and the flow
    // control are set on the window thread; they take effect at the next
    // Open (flow control also at ApplySettings with kFlagFlowControl).
    // m_bDtrAtOpen / m_bRtsAtOpen: 1 raised (what drivers do by themselves),
    // 0 dropped. RTS is left to the driver under RTS/CTS flow control.
    int m_bDtrAtOpen = 1;
    int m_bRtsAtOpen = 1;
    std::uint8_t m_nFlowControl = 0;  // 0 none, 1 RTS/CTS, 2 XON/XOFF
    // Raises or drops DTR or RTS (kLineDtr, kLineRts) now; 1 done, 0 with
    // the reason in GetError. Window thread. On a port on another machine
    // the server's answer may take a while: the line is set on the line
    // thread (as a pulse is, and refused while one runs), 1 means started,
    // and WM_PORT_LINES follows once it is done; a failure there is kept
    // for TakeLineFailure.
    int SetOutputLine(unsigned line, int raised);
    // The failure of the last line setting made on the line thread, once
    // (empty when none). Window thread.
    std::string TakeLineFailure();
    // The output lines as last set (kLineDtr | kLineRts bits); 0 when closed.
    unsigned OutputLines() const;
    // Why the output lines cannot be set on the open device ("" when they
    // can, or the port is closed): the driver has none, or RTS under
    // RTS/CTS flow control. Window thread.
    std::string OutputLinesRefusal(unsigned line) const;
    // The input lines (kInputLines bits) as the watch last saw them, or
    // kLinesUnknown when the driver cannot tell or the port is closed.
    static constexpr int kLinesUnknown = -1;
    int ModemLines() const;
    // Drops the lines (DTR, RTS or both) for ms milliseconds and raises them
    // again, on a thread of its own; a break of ms milliseconds likewise.
    // 1 started; 0 refused (closed, out of range, one already running,
    // RTS under RTS/CTS flow control) with the reason in GetError. Window thread.
    int PulseLines(unsigned lines, unsigned ms);
    int SendBreak(unsigned ms);
    // 1 while a pulse or break runs.
    int LineActionBusy() const;

    // A connect under way (connect.cpp).
    struct Connect;

private:
    int StartConnect(const std::string& url);
    void AbandonConnect();
    void WaitForConnect();
    void JoinEndedConnects(bool all);
    int StartSession();
    platform::LineSettings WantedSettings(int flags, const platform::LineSettings& current) const;
    int ApplySettingsTo(platform::SerialDevice& device, int flags);
    void WatcherLoop();
    // afterWait: the look ends the watcher's event wait (see ArrivalClock).
    std::uint32_t LookAtQueue(platform::SerialDevice* device, bool afterWait = false);
    void RestartArrivals();
    void PauseAfterNotice(unsigned pauseMs, std::uint32_t readsAtNotice);
    void ApplyLinesAtOpen();
    void StartLineWatch();
    void StopLineThreads();
    void LineWatchLoop();
    void PublishModemLines(int lines);
    int StartLineAction(std::function<void()> action);
    bool WaitUntilStopped(unsigned ms);
    int NoticeTaken(std::uint32_t readsAtNotice) const;

    platform::SerialDevice m_device;
    std::mutex m_writeLock;  // one write at a time, from whichever thread
    // Counts the calls of Read: the watcher sees by it that the window has
    // taken a notice.
    std::atomic<std::uint32_t> m_nReads{0};
    // When bytes arrived; the lock makes a look at the queue and a read
    // with its count one step for the clock.
    std::mutex m_arrivalLock;
    ArrivalClock m_arrivals;

    std::atomic<int> m_nModemLines{kLinesUnknown};
    std::atomic<unsigned> m_nOutputLines{0};
    int m_bOutputLinesMissing = 0;  // the open device's driver has no modem lines
    int m_bRemote = 0;              // the open device is a port on another machine
    std::string m_strLineFailure;   // under m_lineLock
    // The line watch and a pulse or break; m_lineStop ends their waits.
    std::mutex m_lineLock;
    std::condition_variable m_lineWake;
    bool m_lineStop = false;
    std::atomic<int> m_bLineActionBusy{0};
    std::unique_ptr<std::thread> m_pLineWatch;
    std::unique_ptr<std::thread> m_pLineAction;

    // The connect under way (null when none), and every connect thread not
    // yet joined, abandoned ones included. Window thread.
    std::shared_ptr<Connect> m_connect;
    std::vector<std::pair<std::thread, std::shared_ptr<Connect>>> m_connectThreads;
    // The settings thread of a port on another machine (settings_thread.cpp):
    // the setting waiting to be sent (the newest wins), whether one is being
    // sent, whether one was refused, and the end of the thread.
    int SendSettingsLater();
    void SettingsLoop();
    void StopSettingsThread();
    mutable std::mutex m_settingsLock;
    std::condition_variable m_settingsWake;
    std::optional<platform::LineSettings> m_pendingSettings;
    bool m_bSendingSettings = false;
    bool m_bSettingsRefused = false;
    bool m_bSettingsStop = false;
    std::unique_ptr<std::thread> m_pSettings;
};

// Bounds of a pulse and of a break, in milliseconds.
inline constexpr unsigned kLineActionMinMs = 1;
inline constexpr unsigned kLineActionMaxMs = 10000;
inline constexpr unsigned kDefaultPulseMs = 100;
inline constexpr unsigned kDefaultBreakMs = 250;
// How often the watch looks at the lines where the driver cannot wait.
inline constexpr unsigned kLineLookMs = 100;

extern CComPort g_comPort;

// Bytes waiting that make a read of good size. The line discipline holds
// 4095 bytes and the driver's buffers little more (a pseudo-terminal or a
// USB serial device is held back after about 15 KB), so a device that sends
// faster than the watcher looks fills the port within a millisecond: once
// this much has gathered there is nothing to gain by waiting.
inline constexpr std::uint32_t kGatheredEnough = 2048;

// The watcher's pause after a notice. While less than kGatheredEnough is
// waiting: one more millisecond for every full 100 bytes waiting, at least
// 10, so that bytes gather and a trickle does not become a storm of
// notices. With that much or more waiting (a device filling the port): 0,
// the watcher looks again as soon as the window has taken the notice.
constexpr unsigned WatcherPauseMs(std::uint32_t bytesWaiting) {
    return bytesWaiting >= kGatheredEnough ? 0 : bytesWaiting / 100 + 10;
}

// The text of a failed Open for the system error behind it (see
// platform::openFailureOf): a refused access on Linux (EACCES, EPERM) names
// the cause and the remedy; a port that is not there (on Linux ENOENT,
// ENODEV, ENXIO or a name the device map cannot resolve) says so; anything
// else is the port taken by another program.
std::string OpenFailureText(int code);
// The same for a port on another machine (a device path that is a remote
// port's URL): a host that does not resolve is named as not found, any
// other failure (no answer within 3 s, refused, not a com-port server,
// closed at once) as a server that cannot be reached, with host and port.
std::string RemoteOpenFailureText(const std::string& url, int code);

// Raises or drops DTR and RTS on a device just opened as the choices at
// open say (RTS left to the driver under RTS/CTS flow control, flowControl
// 1): the output lines up afterwards, and whether the driver has none (the
// open goes on without them). Any thread that owns the device.
struct LinesAtOpen {
    unsigned lines = 0;
    int missing = 0;
};
LinesAtOpen SetLinesAtOpen(platform::SerialDevice& device, int dtrAtOpen, int rtsAtOpen,
                           int flowControl);

// Adds the port that a device-map data text such as "COM7" names to the
// bitmap: the number is read as atoi reads it from the fourth character;
// numbers outside 1..128 add nothing.
void AddPortFromData(const char* data, std::uint32_t portBits[4]);

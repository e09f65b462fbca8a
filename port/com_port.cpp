#include "port/com_port.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "platform/devices/device_map.h"
#include "platform/serial/remote_address.h"

namespace {

constexpr platform::StopBits ToStopBits(std::uint8_t code) {
    return code == 1 ? platform::StopBits::OneAndHalf
           : code == 2 ? platform::StopBits::Two
                       : platform::StopBits::One;
}

}  // namespace

CComPort::CComPort() = default;

CComPort::~CComPort() {
    Close();
    JoinEndedConnects(true);
}

int CComPort::IsOpen() const { return m_hComm.load() != nullptr ? 1 : 0; }

int CComPort::DeviceGone() const { return IsOpen() && m_bDeviceGone.load() ? 1 : 0; }

int CComPort::Purge() {
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr) return 0;
    device->abortWrite();
    return device->purge(true, true).ok() ? 1 : 0;
}

std::string OpenFailureText(int code) {
    switch (platform::openFailureOf(code)) {
        case platform::OpenFailure::NoPermission:
            // A user outside the dialout group is the usual reason on Linux;
            // saying the port is taken would send them looking for another
            // program.
            return "没有权限打开串口! 请将用户加入 dialout 组后重新登录";
        case platform::OpenFailure::Absent:
            return "当前串口不存在!";
        case platform::OpenFailure::InUse:
            break;
    }
    return "当前串口已被占用!";
}

std::string RemoteOpenFailureText(const std::string& url, int code) {
    platform::Result<platform::RemoteAddress> address = platform::parseRemoteAddress(url);
    if (!address) return OpenFailureText(platform::kNoSuchPort);
    // Host names hold ASCII only (the address parser sees to it), so they
    // can stand in a code page 936 text as they are.
    const platform::RemoteAddress& a = address.value();
    if (code == platform::kNoSuchPort) return "找不到远程主机 " + a.host + "!";
    const bool ipv6 = a.host.find(':') != std::string::npos;
    const std::string where = (ipv6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
    return "无法连接远程串口 " + where + "!";
}

void CComPort::SetError(std::string text) { m_strLastError = std::move(text); }

std::string CComPort::GetError() const { return m_strLastError; }

int CComPort::Open(const char* portName) {
    const int started = BeginOpen(portName);
    if (started != kConnecting) return started;
    WaitForConnect();
    return FinishOpen();
}

int CComPort::BeginOpen(const char* portName) {
    Close();

    // The device map stands where the "\\.\" + name path stands on other
    // systems: every name, COM10 and above included, resolves the same way.
    std::optional<std::string> path = platform::DeviceMap().resolve(portName ? portName : "");
    if (!path) {
        SetError(OpenFailureText(platform::kNoSuchPort));
        return kOpenFailed;
    }
    if (platform::namesRemotePort(*path)) return StartConnect(*path);
    m_bRemote = 0;
    if (platform::Status opened = m_device.open(*path); !opened) {
        SetError(OpenFailureText(opened.code()));
        return kOpenFailed;
    }
    if (!ApplySettingsTo(m_device, kAllFlags)) {
        m_device.close();
        return kOpenFailed;
    }
    ApplyLinesAtOpen();
    return StartSession();
}

// The device is open, set and its lines chosen: the session begins.
int CComPort::StartSession() {
    TakeLineFailure();  // one of an earlier session is nobody's now
    m_bTxEmpty = 1;
    ++m_nOpenSession;
    m_bDeviceGone = 0;
    // Purged before the port is seen open: a sender waiting for the port
    // writes only after this, so nothing it writes is thrown away.
    m_device.purge(true, true);
    m_device.setEventMask(platform::kEventRxChar | platform::kEventTxEmpty);
    RestartArrivals();
    m_hComm.store(&m_device);

    try {
        m_pWatcher = std::make_unique<std::thread>(&CComPort::WatcherProc, this);
    } catch (const std::system_error&) {
        m_hComm.store(nullptr);
        m_device.close();
        SetError("创建线程失败!");
        return kOpenFailed;
    }
    StartLineWatch();
    return kOpened;
}

void CComPort::Close() {
    AbandonConnect();
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr) return;
    // The cleared event mask ends the watcher's pending wait before the
    // device goes, so the watcher never waits on a closed device.
    device->setEventMask(0);
    Purge();
    StopLineThreads();
    StopSettingsThread();
    m_hComm.store(nullptr);
    device->close();
    for (std::unique_ptr<std::thread>* thread :
         {&m_pWatcher, &m_pLineWatch, &m_pLineAction, &m_pSettings}) {
        if (*thread && (*thread)->joinable()) (*thread)->join();
        thread->reset();
    }
    m_nModemLines = kLinesUnknown;
    m_nOutputLines = 0;
}

platform::LineSettings CComPort::WantedSettings(int flags,
                                                const platform::LineSettings& current) const {
    platform::LineSettings wanted = current;
    if (flags & kFlagBaudRate) wanted.baudRate = m_dwBaudRate.load();
    if (flags & kFlagByteSize) wanted.dataBits = m_nByteSize;
    if (flags & kFlagStopBits) wanted.stopBits = ToStopBits(m_nStopBits);
    if (flags & kFlagParity) wanted.parity = static_cast<platform::Parity>(m_nParity);
    if (flags & kFlagFlowControl) wanted.flow = static_cast<platform::FlowControl>(m_nFlowControl);
    // Binary mode is the device's raw mode and always on. Parity checking
    // has nothing to set: the error flags it raises are never read, and the
    // kernel's check would replace each failing byte with 0x00, so received
    // bytes always pass unchecked and unchanged.
    return wanted;
}

int CComPort::ApplySettings(int flags) {
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr) return 1;
    if (m_bRemote) return SendSettingsLater();
    return ApplySettingsTo(*device, flags);
}

int CComPort::ApplySettingsTo(platform::SerialDevice& device, int flags) {
    platform::LineSettings current = device.currentSettings().valueOr(platform::LineSettings{});
    if (!device.configure(WantedSettings(flags, current)).ok()) {
        SetError("设置参数失败!");
        return 0;
    }
    return 1;
}

platform::Result<platform::LineSettings> CComPort::DeviceSettings() const {
    platform::SerialDevice* device = m_hComm.load();
    if (device == nullptr)
        return platform::Status::failure(platform::kNotOpen, "the port is closed");
    return device->currentSettings();
}

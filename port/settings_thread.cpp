// The settings thread of a port on another machine: line settings go to
// the server one at a time, off the window's thread, since each waits for
// the server's answers (up to a second for one it leaves unanswered, and
// as long again to restore the previous one). Settings asked while one is
// on its way are not queued one by one: the newest wanted setting is sent
// next, as the window's lists show it. The thread starts with the first
// setting of a session and ends at Close (the device's close releases a
// setting waiting for its answer).
#include <system_error>

#include "port/com_port.h"
#include "port/main_window_link.h"

int CComPort::SendSettingsLater() {
    {
        std::scoped_lock guard(m_settingsLock);
        m_pendingSettings = WantedSettings(kAllFlags, platform::LineSettings{});
        m_bSettingsStop = false;
    }
    m_settingsWake.notify_all();
    if (m_pSettings) return 1;
    try {
        m_pSettings = std::make_unique<std::thread>(&CComPort::SettingsLoop, this);
    } catch (const std::system_error&) {
        std::scoped_lock guard(m_settingsLock);
        m_pendingSettings.reset();
        SetError("创建线程失败!");
        return 0;
    }
    return 1;
}

void CComPort::SettingsLoop() {
    std::unique_lock guard(m_settingsLock);
    for (;;) {
        m_settingsWake.wait(guard, [this] { return m_bSettingsStop || m_pendingSettings; });
        if (m_bSettingsStop) return;
        const platform::LineSettings wanted = *m_pendingSettings;
        m_pendingSettings.reset();
        m_bSendingSettings = true;
        guard.unlock();
        const bool taken = m_device.configure(wanted).ok();
        guard.lock();
        m_bSendingSettings = false;
        if (m_bSettingsStop) return;  // released by the close: nobody to tell
        if (!taken) m_bSettingsRefused = true;
        PostToMainWindow(WM_PORT_SETTINGS);
    }
}

int CComPort::SettingsPending() const {
    std::scoped_lock guard(m_settingsLock);
    return m_bSendingSettings || m_pendingSettings ? 1 : 0;
}

int CComPort::TakeSettingsRefusal() {
    std::scoped_lock guard(m_settingsLock);
    if (m_bSendingSettings || m_pendingSettings) return 0;
    const bool refused = m_bSettingsRefused;
    m_bSettingsRefused = false;
    return refused ? 1 : 0;
}

// Before the device's close, which then releases a setting on its way.
void CComPort::StopSettingsThread() {
    {
        std::scoped_lock guard(m_settingsLock);
        m_bSettingsStop = true;
        m_pendingSettings.reset();
        m_bSettingsRefused = false;
    }
    m_settingsWake.notify_all();
}

// The open of a port on another machine, off the window's thread.
//
// A connect thread works on a device of its own: it connects, sends the
// line setting and the lines at open, and only then posts
// WM_PORT_CONNECTED. FinishOpen trades that device for the port's closed
// one and starts the session as a local open does. Until then the port
// object is closed and nothing of it is shared with the thread: the
// setting and the lines were copied when the connect began. An abandoned
// connect (the port closed, another port chosen, the window gone) posts
// nothing; its thread closes its own connection and is joined when it has
// ended, or at the end of the port object.
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "port/com_port.h"
#include "port/main_window_link.h"

struct CComPort::Connect {
    // Set when the connect begins; read by the thread only.
    std::string url;
    platform::LineSettings wanted;
    int dtrAtOpen = 1;
    int rtsAtOpen = 1;
    int flowControl = 0;

    platform::SerialDevice device;
    std::mutex lock;
    std::condition_variable ended;
    // Under lock:
    bool done = false;
    bool abandoned = false;
    std::string error;  // why it failed; empty once the device is open and set
    LinesAtOpen lines;
};

namespace {

// The connect thread's work. The device has been tried, set, and its lines
// chosen before the window hears of it, so FinishOpen waits for nothing.
void RunConnect(CComPort::Connect& c);

}  // namespace

int CComPort::StartConnect(const std::string& url) {
    JoinEndedConnects(false);
    auto connect = std::make_shared<Connect>();
    connect->url = url;
    connect->wanted = WantedSettings(kAllFlags, platform::LineSettings{});
    connect->dtrAtOpen = m_bDtrAtOpen;
    connect->rtsAtOpen = m_bRtsAtOpen;
    connect->flowControl = m_nFlowControl;
    try {
        m_connectThreads.emplace_back(std::thread([connect] { RunConnect(*connect); }), connect);
    } catch (const std::system_error&) {
        SetError("创建线程失败!");
        return kOpenFailed;
    }
    m_connect = std::move(connect);
    return kConnecting;
}

int CComPort::IsConnecting() const { return m_connect != nullptr ? 1 : 0; }

void CComPort::WaitForConnect() {
    if (!m_connect) return;
    std::unique_lock guard(m_connect->lock);
    m_connect->ended.wait(guard, [this] { return m_connect->done; });
}

int CComPort::FinishOpen() {
    if (!m_connect) return -1;
    {
        std::scoped_lock guard(m_connect->lock);
        if (!m_connect->done) return -1;
    }
    std::shared_ptr<Connect> c = std::move(m_connect);
    JoinEndedConnects(false);
    if (!c->error.empty()) {
        SetError(c->error);
        return kOpenFailed;
    }
    m_device.swap(c->device);  // the port's closed device goes with the connect
    m_bRemote = 1;
    m_bOutputLinesMissing = c->lines.missing;
    m_nOutputLines = c->lines.lines;
    if (!StartSession()) return kOpenFailed;
    // A setting chosen while the connect went on reaches the device now,
    // as it would have, had the port been open.
    if (WantedSettings(kAllFlags, platform::LineSettings{}) != c->wanted) SendSettingsLater();
    return kOpened;
}

void CComPort::AbandonConnect() {
    if (!m_connect) return;
    {
        std::scoped_lock guard(m_connect->lock);
        m_connect->abandoned = true;
    }
    m_connect.reset();
    JoinEndedConnects(false);
}

// all: waits for the threads still connecting too (the end of the port
// object; a connect ends within its deadline).
void CComPort::JoinEndedConnects(bool all) {
    for (auto it = m_connectThreads.begin(); it != m_connectThreads.end();) {
        bool done = all;
        if (!done) {
            std::scoped_lock guard(it->second->lock);
            done = it->second->done;
        }
        if (!done) {
            ++it;
            continue;
        }
        if (it->first.joinable()) it->first.join();
        it = m_connectThreads.erase(it);
    }
}

namespace {

void RunConnect(CComPort::Connect& c) {
    std::string error;
    LinesAtOpen lines;
    if (platform::Status opened = c.device.open(c.url); !opened) {
        error = RemoteOpenFailureText(c.url, opened.code());
    } else if (!c.device.configure(c.wanted).ok()) {
        error = "设置参数失败!";
        c.device.close();
    } else {
        lines = SetLinesAtOpen(c.device, c.dtrAtOpen, c.rtsAtOpen, c.flowControl);
    }
    bool abandoned = false;
    {
        std::scoped_lock guard(c.lock);
        c.error = error;
        c.lines = lines;
        c.done = true;
        abandoned = c.abandoned;
        // Posted under the lock: an abandonment either comes first and
        // nothing is posted, or comes after and finds the connect ended.
        if (!abandoned) PostToMainWindow(WM_PORT_CONNECTED);
    }
    c.ended.notify_all();
    // Nobody will take the connection: let the server go now.
    if (abandoned) c.device.close();
}

}  // namespace

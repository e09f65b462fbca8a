// The terminal window: the one top-level dialog of the application.
//
// It owns every control of its template; the window thread runs all of its
// handlers. Line parameters, port switching and the status bar live in
// line_params.cpp; the layout, resizing and the extension panel's docking
// in layout.cpp; start-up, keyboard rules, painting and teardown in
// terminal_dlg.cpp; ports that come and go in hot_plug.cpp; auto-send in
// auto_send.cpp; the settings file in settings_io.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices/device_map.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/geometry.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/worker_thread.h"
#include "terminal/layout.h"
#include "terminal/receive_edit.h"
#include "terminal/rx_log.h"
#include "terminal/rx_search.h"
#include "terminal/rx_store.h"
#include "terminal/line_extras.h"
#include "terminal/send_suffix.h"
#include "settings/extras_file.h"

class CDeviceNotices;
struct ExtrasValues;

class CTerminalDlg : public platform::toolkit::Dialog {
public:
    explicit CTerminalDlg(platform::toolkit::Window* parent = nullptr);
    ~CTerminalDlg() override;

    // Line parameters, port switching and the status bar.
    void CreateStatusBar();
    int InitLineLists();
    void UpdateLinePane();
    void OnSelChangeBaud();
    void OnSelChangeDataBits();
    void OnSelChangeStopBits();
    void OnSelChangeParity();
    void OnSelChangePort();
    void OnOpenClose();
    // Opens the named port; with no port named, the first one listed (a
    // box says when there is none).
    void OpenPort();
    void ClosePort();
    // A port on another machine opens in the background (line_params.cpp):
    // the port pane says it is connecting and the open button cancels; the
    // port's WM_PORT_CONNECTED ends it, told as an open by the user or, for
    // a reopen on return, in the message pane. m_bReopenConnecting: the
    // connect under way is such a reopen.
    void ShowConnecting();
    void ReportOpen(bool opened);
    platform::toolkit::LResult OnPortConnected(platform::toolkit::WParam, platform::toolkit::LParam);
    bool m_bReopenConnecting = false;
    // A setting the server of a port on another machine refused, told after
    // the fact (see CComPort::ApplySettings): the lists follow the device.
    platform::toolkit::LResult OnPortSettings(platform::toolkit::WParam, platform::toolkit::LParam);
    void ShowDeviceSettings();

    // Layout, resizing and the panel's docking.
    CtrlAnchor MeasureAnchor(int id) const;
    CtrlExtent MeasureExtent(int id) const;
    void CaptureLayout();
    void CreatePanel();

    // Parts of the window filled in by their own rooms.
    void LoadSettings();
    void SaveSettings();
    void InitTimerResolution();
    void OnSize(unsigned type, int cx, int cy);
    platform::toolkit::LResult OnPortData(platform::toolkit::WParam, platform::toolkit::LParam);
    platform::toolkit::LResult OnDeviceChange(unsigned event, std::uintptr_t data);
    // The open device hung up (the port's watcher tells it).
    platform::toolkit::LResult OnPortGone(platform::toolkit::WParam, platform::toolkit::LParam);
    // Sets each port entry's tooltip from the device map.
    void UpdatePortTips();
    // One read's bytes into both views and the display.
    void TakeReceivedBytes(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t quietMs);
    void OnClearReceive();
    void OnHexSend();
    void OnHexShow();
    void OnSend();
    void SendData();
    // SendData for any thread: the send edit and the button are reached
    // through the window thread, where wanted, when given, is asked first;
    // false when nothing was written (port closed, not wanted, teardown).
    bool SendData(const std::function<bool()>& wanted);
    void OnSendTextUpdate();
    void OnSaveWindow();
    void OnAutoSend();
    // Auto-send (auto_send.cpp). AutoSendRunIsOwn from any thread; after a
    // send, CountAutoSend (sender thread) counts down through the window
    // thread and ends the run when the count runs out; false once the run
    // is over. EndSenderThreads is the teardown's.
    bool AutoSendRunIsOwn(std::uint32_t run) const;
    bool CountAutoSend(std::uint32_t run);
    void EndSenderThreads();
    void OnCountSetFocus();
    void OnHintKillFocus();
    void OnExtend();
    void OnSendTextSetFocus();
    void OnClearSend();

    // The send suffix (send_extras.cpp): read from the extras file and its
    // menu set up at start-up, chosen from the send edit's menu, shown in
    // its pane, saved at close.
    void InitSendExtras();
    void OnSuffixCommand(int id);
    void ShowExtrasPanes();
    void SaveSendExtras();
    SendSuffix m_sendSuffix;  // window thread

    // Line control (line_extras.cpp): read from the extras file and the port
    // group's menu set up at start-up, shown in the pane after the suffix's
    // while the user wants it, saved at close with the suffix.
    void InitLineExtras();
    std::vector<platform::toolkit::MenuEntry> LineMenu() const;
    void OnLineCommand(int id);
    void ChooseFlowControl(int flow);
    platform::toolkit::LResult OnPortLines(platform::toolkit::WParam, platform::toolkit::LParam);
    void PutLineExtras(ExtrasValues& values) const;
    LineChoices m_lineChoices;  // window thread

    // Ports on other machines the user lists (remote_list.cpp, remote_ports.h):
    // read from the extras file and given to the device map before the
    // first scan; the port group's menu adds, edits and removes them.
    void InitRemotePorts();
    std::vector<platform::toolkit::MenuEntry> RemotePortMenu() const;
    void OnRemotePortCommand(int id);
    void AddRemotePort();
    void EditRemotePort(const RemotePortSetting& port);
    void RemoveRemotePort(const RemotePortSetting& port);
    void ApplyRemotePorts();
    const RemotePortSetting* ChosenRemotePort() const;
    std::vector<RemotePortSetting> m_remotePorts;  // ascending number; window thread

    // The stamps at the receive display's line starts (receive_extras.cpp):
    // read from the extras file with the suffix, chosen from the display's
    // menu.
    void InitReceiveExtras();
    platform::toolkit::MenuEntry LogMenu() const;
    void OnStampCommand(int id);
    StampKind m_stampKind = StampKind::None;  // window thread

    // Logging to a file (rx_logging.cpp): started, paused and stopped from
    // the display's menu, fed by TakeReceivedBytes, stopped at close.
    void OnLogCommand(int id);
    void StartLog();
    void StopLog();
    platform::toolkit::LResult OnLogFailed(platform::toolkit::WParam, platform::toolkit::LParam);
    void ShowLogPane();
    void LogRead(const std::uint8_t* bytes, std::uint32_t n, RxStore::Pos shownBefore);
    std::unique_ptr<RxLog> m_rxLog;  // window thread; null while no log runs
    bool m_bLogPaused = false;
    bool m_bLogDisplay = false;  // the display's text, not the bytes
    std::string m_strLogPath;    // code page 936, for showing
    std::string m_strLogFolder;  // of the last log, ending in its separator
    std::string m_logPiece;      // the display's gain of one read

    // Search in the display (rx_find.cpp): in steps posted to the window
    // itself; Esc, a clear or a view switch cancels it.
    void OnFindCommand(int id);
    void OnFind();
    void FindAgain(bool forward);
    void StartSearch(bool forward);
    platform::toolkit::LResult OnSearchStep(platform::toolkit::WParam, platform::toolkit::LParam);
    void CancelSearch();
    SearchQuery m_findQuery;                // the last query, window thread
    std::unique_ptr<ShownSearch> m_search;  // the search running, or null
    platform::toolkit::WParam m_searchRun = 0;  // the running search's number

    // Start-up, keyboard, painting, teardown.
    bool PreTranslateMessage(const platform::toolkit::Msg& msg) override;
    bool IsOwnKey(const platform::toolkit::Msg& msg) const;
    void OnPaint();
    const platform::toolkit::Icon& OnQueryDragIcon() const { return m_hIcon; }
    void OnDestroy();

    // Each received byte once, with the receive path's decisions; the two
    // views and the display read from it (rx_store.h).
    std::shared_ptr<RxStore> m_rxStore = std::make_shared<RxStore>();
    RxView m_strRxText{*m_rxStore, RxStore::View::Text};
    RxView m_strRxHex{*m_rxStore, RxStore::View::Hex};
    std::string m_strTxText;
    std::string m_strTxHex;
    std::uint8_t m_nPortSel = 0;
    std::uint8_t m_nBaudSel = 0;
    std::uint8_t m_nDataBitsSel = 0;
    std::uint8_t m_nStopBitsSel = 0;
    std::uint8_t m_nParitySel = 0;
    std::uint8_t m_chPendingLead = 0;
    int m_nStatusBarHeight = 0;
    platform::toolkit::Edit m_editInterval;
    platform::toolkit::Edit m_editCount;
    platform::toolkit::Button m_btnSend;
    platform::toolkit::Edit m_editSend;
    CReceiveEdit m_editReceive;
    platform::toolkit::Button m_btnOpen;
    platform::toolkit::ComboBox m_comboPort;
    platform::toolkit::ComboBox m_comboBaud;
    platform::toolkit::ComboBox m_comboDataBits;
    platform::toolkit::ComboBox m_comboStopBits;
    platform::toolkit::ComboBox m_comboParity;
    std::atomic<int> m_bHexSend{1};
    int m_bHexShow = 1;
    std::atomic<int> m_bAutoSend{0};
    int m_bExtend = 0;
    int m_nAutoInterval = 1000;
    std::atomic<int> m_nAutoCount{0};
    platform::toolkit::Icon m_hIcon;
    platform::toolkit::Icon m_hIconOpen;
    platform::toolkit::Icon m_hIconClosed;
    std::uint32_t m_portBits[4] = {};
    std::uint32_t m_newPortBits[4] = {};
    std::uint8_t m_nPortCount = 0;
    // Every auto-send thread started and not yet joined (a stopped run's
    // thread may still be finishing its send), and the pacing run of the
    // last start.
    platform::toolkit::WorkerThreads m_autoThreads;
    std::uint32_t m_nAutoRun = 0;

    // The layout, measured once at start-up (layout.h).
    platform::toolkit::Rect m_rcClient;
    CtrlAnchor m_anchor[kAnchorCount] = {};
    std::int32_t m_nRxBottomGap = 0;
    CtrlAnchor m_sendEditAnchor = {};
    CtrlAnchor m_sendGroupAnchor = {};
    CtrlAnchor m_windowGroupAnchor = {};
    CtrlExtent m_sendGroupExtent = {};
    CtrlExtent m_sendEditExtent = {};
    std::int32_t m_nPanelWidth = 0;

    std::unique_ptr<CDeviceNotices> m_pDeviceNotices;
    // The port whose loss a hang-up told while it stayed listed, until its
    // removal is handled or the user picks or opens a port (hot_plug.cpp).
    std::string m_strLostPort;
    // Reopen on return (reopen.cpp): the device the port was opened on, and
    // the one lost while reopening is on, awaited until it comes back, the
    // user picks or opens a port, or the window closes.
    std::optional<platform::PortEntry> m_openedDevice;
    std::optional<platform::PortEntry> m_awaitedDevice;
    void NoteOpenedDevice();
    void AwaitLostDevice();
    void ReopenReturnedDevice();
    void ReportReopen(bool opened, const std::string& name);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::toolkit::DataExchange& dx) override;
    const platform::toolkit::MessageMap* GetMessageMap() const override;

private:
    void StartAutoSend();
    void RefuseAutoSend(const char* message);
    void StopAutoSend();
    void EndAutoSendRun(std::uint32_t run);
    void ListArrivedPorts();
    void UnlistRemovedPorts(bool portInUseHungUp);
    void LosePortInUse();
    bool LossAlreadyTold(const std::string& name) const;
    void ForgetToldLoss();
    void ShowPortState(bool open, const char* stateText);
    bool NameFirstListedPort();
    // The text of the entry IDC_PORT shows; empty when none is selected.
    std::string SelectedPortName() const;
};

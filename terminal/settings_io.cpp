// The settings file read into the window and the panel at start-up and
// written from them as the window closes. A save that fails is reported
// before the window goes: the old file is still whole then.
#include "panel/extend_panel.h"
#include "platform/files/file.h"
#include "platform/toolkit/message_box.h"
#include "resources/resource.h"
#include "settings/settings_file.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

void ShowSlots(const SettingsValues& v) {
    for (int i = 0; i < kSlotCount; ++i) {
        // Bit i of hexMore checks slot i's hex box; a clear bit leaves the box as it was, and
        // never unchecks it.
        if (v.hexMore & (1u << i)) g_extendPanel.CheckDlgButton(IDC_SLOT_HEX[i], 1);
        g_extendPanel.SetDlgItemText(IDC_SLOT_TEXT[i], v.slots[static_cast<std::size_t>(i)]);
    }
}

void TakeSlots(SettingsValues& v) {
    for (int i = 0; i < kSlotCount; ++i) {
        // A checked box only ORs its bit in: with slots 0 and 2 checked, 0b101 is added, and an
        // unchecked box sets nothing.
        if (g_extendPanel.IsDlgButtonChecked(IDC_SLOT_HEX[i]) == 1) v.hexMore |= 1u << i;
        v.slots[static_cast<std::size_t>(i)] = g_extendPanel.GetDlgItemText(IDC_SLOT_TEXT[i]);
    }
}

}  // namespace

void CTerminalDlg::LoadSettings() {
    const SettingsValues v = ReadSettingsFile(kSettingsFileName, m_nPortCount);
    m_nPortSel = v.portSel;
    m_nBaudSel = v.baudSel;
    m_nDataBitsSel = v.dataBitsSel;
    m_nStopBitsSel = v.stopBitsSel;
    m_nParitySel = v.paritySel;
    m_bHexShow = v.hexShow;
    m_bHexSend = v.hexSend;
    m_nAutoInterval = v.autoInterval;
    g_extendPanel.m_nFrameGap = static_cast<std::uint32_t>(v.frameGap);
    g_extendPanel.m_nLoopInterval = static_cast<std::uint32_t>(v.loopInterval);
    g_extendPanel.m_bNewline = v.newline;
    // In newline mode the frame gap field is disabled, as the mode loaded here asks.
    if (v.newline == 1)
        if (Window* gap = g_extendPanel.GetDlgItem(IDC_FRAME_GAP)) gap->EnableWindow(false);
    m_strTxHex = v.txHex;
    m_strTxText = v.txText;
    // The number fields are written directly, while the check boxes follow through the two
    // UpdateData(false) calls below, which push the members into their controls.
    g_extendPanel.SetDlgItemInt(IDC_FRAME_GAP, v.frameGap, true);
    g_extendPanel.SetDlgItemInt(IDC_LOOP_INTERVAL, v.loopInterval, true);
    SetDlgItemInt(IDC_AUTO_INTERVAL, v.autoInterval, true);
    ShowSlots(v);
    // Only the current mode's text is shown; the other stays in its member for OnHexSend to swap
    // in.
    m_editSend.SetWindowText(m_bHexSend == 1 ? m_strTxHex : m_strTxText);
    UpdateData(false);
    g_extendPanel.UpdateData(false);
}

void CTerminalDlg::SaveSettings() {
    SettingsValues v;
    v.portSel = m_nPortSel;
    v.baudSel = m_nBaudSel;
    v.dataBitsSel = m_nDataBitsSel;
    v.stopBitsSel = m_nStopBitsSel;
    v.paritySel = m_nParitySel;
    v.hexShow = m_bHexShow;
    v.hexSend = m_bHexSend;
    v.newline = g_extendPanel.m_bNewline;
    // A text that is no number reads 0.
    m_nAutoInterval = GetDlgItemInt(IDC_AUTO_INTERVAL, nullptr, true);
    // The panel's members are refreshed from their fields before v copies them, so the members and
    // the saved file agree.
    g_extendPanel.m_nFrameGap = static_cast<std::uint32_t>(g_extendPanel.GetDlgItemInt(IDC_FRAME_GAP, nullptr, true));
    g_extendPanel.m_nLoopInterval =
        static_cast<std::uint32_t>(g_extendPanel.GetDlgItemInt(IDC_LOOP_INTERVAL, nullptr, true));
    v.autoInterval = m_nAutoInterval;
    v.frameGap = static_cast<int>(g_extendPanel.m_nFrameGap);
    v.loopInterval = static_cast<int>(g_extendPanel.m_nLoopInterval);
    v.txText = m_strTxText;
    v.txHex = m_strTxHex;
    // Slot texts and hex boxes are read straight from the panel's controls, not from members.
    TakeSlots(v);
    const platform::Status saved = SaveSettingsFile(kSettingsFileName, v);
    // The absolute path tells the user which file failed. SaveSendExtras still runs after this in
    // OnDestroy.
    if (!saved.ok()) {
        MessageBox(nullptr,
                   "保存设置失败, 本次的设置未能保存。\n文件: " +
                       platform::absolutePath(kSettingsFileName) + "\n原因: " + saved.message(),
                   std::string(), MB_OK | MB_ICONERROR);
    }
}

// The 25 preset slots and the newline-on-frame-gap option.
//
// A slot handler finds its slot from the control holding the keyboard
// focus (a clicked button or box, the edit being typed in). Two slot HEX
// boxes share their identifiers with terminal-window controls (1041 清空,
// 1076 扩展), so only a focused control of the panel itself names a slot.
#include <algorithm>

#include "panel/extend_panel.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/message_box.h"
#include "resources/resource.h"
#include "terminal/check_digits.h"
#include "terminal/hex_input.h"
#include "terminal/pacing.h"
#include "terminal/terminal_dlg.h"

using namespace platform::toolkit;

namespace {

constexpr const char* kIntervalRefused = "间隔时间须为一正整数";

bool IsChecked(const Window* dialog, int id) {
    const auto* box = dynamic_cast<const Button*>(dialog->GetDlgItem(id));
    return box && box->GetCheck() == BST_CHECKED;
}

void FocusItem(const Window* dialog, int id) {
    if (Window* control = dialog->GetDlgItem(id)) control->SetFocus();
}

}  // namespace

int CExtendPanel::FocusedSlot(const int (&ids)[kSlotCount]) const {
    Window* focus = GetFocus();
    if (!focus || focus->GetParent() != this) return -1;
    const int id = focus->GetDlgCtrlID();
    const auto found = std::find(std::begin(ids), std::end(ids), id);
    return found == std::end(ids) ? -1 : static_cast<int>(found - std::begin(ids));
}

void CExtendPanel::OnSlotSend() {
    const int n = FocusedSlot(IDC_SLOT_SEND);
    if (n < 0 || !g_pMainDlg) return;
    const bool hex = IsChecked(this, IDC_SLOT_HEX[n]);
    if (hex && CleanHexInput(this, IDC_SLOT_TEXT[n]) == 0) {
        FocusItem(this, IDC_SLOT_TEXT[n]);
        return;
    }
    CTerminalDlg& dlg = *g_pMainDlg;
    dlg.m_bHexSend = hex ? 1 : 0;
    if (auto* box = dynamic_cast<Button*>(dlg.GetDlgItem(IDC_HEX_SEND)))
        box->SetCheck(hex ? BST_CHECKED : BST_UNCHECKED);
    // The send edit's text only: the texts it keeps for each mode stay.
    dlg.m_editSend.SetWindowText(GetDlgItemText(IDC_SLOT_TEXT[n]));
    dlg.SendData();
}

void CExtendPanel::OnSlotTextChange() {
    const int n = FocusedSlot(IDC_SLOT_TEXT);
    if (n >= 0 && IsChecked(this, IDC_SLOT_HEX[n])) CleanHexInput(this, IDC_SLOT_TEXT[n]);
}

void CExtendPanel::OnSlotHex() {
    const int n = FocusedSlot(IDC_SLOT_HEX);
    if (n < 0 || !IsChecked(this, IDC_SLOT_HEX[n])) return;
    if (CleanHexInput(this, IDC_SLOT_TEXT[n]) == 0) FocusItem(this, IDC_SLOT_TEXT[n]);
}

void CExtendPanel::OnNewline() {
    UpdateData(true);
    Window* gapEdit = GetDlgItem(IDC_FRAME_GAP);
    if (m_bNewline == 0) {
        if (gapEdit) gapEdit->EnableWindow(true);
        return;
    }
    if (CheckDigits(this, IDC_FRAME_GAP) == 0) {
        MessageBox(kIntervalRefused);
        m_bNewline = 0;
        UpdateData(false);
        return;
    }
    // A number beyond the signed range reads 0 and so becomes the minimum.
    m_nFrameGap = static_cast<std::uint32_t>(GetDlgItemInt(IDC_FRAME_GAP));
    const std::uint32_t minimum = std::max<std::uint32_t>(10, g_nTimerRes);
    if (m_nFrameGap < minimum) {
        m_nFrameGap = minimum;
        SetDlgItemInt(IDC_FRAME_GAP, static_cast<int>(minimum));
    }
    if (gapEdit) gapEdit->EnableWindow(false);
}

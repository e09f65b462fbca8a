/*
 * Implements the data exchange bindings. Each looks up the control by id through PrepareCtrl,
 * which marks the whole exchange failed when the control is missing, then copies in the direction
 * m_bSaveAndValidate gives. Check boxes are read and set through a temporary Button over the
 * control's core, and integers go through the dialog's item-int calls.
 */
#include "platform/toolkit/data_exchange.h"

#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog.h"

namespace platform::toolkit {

Window* DataExchange::PrepareCtrl(int id) {
    Window* control = m_pDlgWnd->GetDlgItem(id);
    if (!control) failed_ = true;
    return control;
}

void DDX_Check(DataExchange& dx, int id, int& value) {
    Window* item = dx.PrepareCtrl(id);
    if (!item) return;
    Button button;  // a view of the control, whatever object stands for it
    button.AttachCore(item->Core(), false);
    if (dx.m_bSaveAndValidate)
        value = button.GetCheck();
    else
        button.SetCheck(value);
}

void DDX_Check(DataExchange& dx, int id, std::atomic<int>& value) {
    // The atomic is loaded once so that the int overload does the work; it is stored back only
    // when saving, so loading the control never writes the member.
    int plain = value.load();
    DDX_Check(dx, id, plain);
    if (dx.m_bSaveAndValidate) value.store(plain);
}

void DDX_Control(DataExchange& dx, int id, Window& control) {
    Window* item = dx.PrepareCtrl(id);
    // A member already on this control's core is left alone, so repeated exchanges attach it only
    // once.
    if (!item || control.Core() == item->Core()) return;
    control.AttachCore(item->Core(), true);
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
    Window* item = dx.PrepareCtrl(id);
    if (!item) return;
    if (dx.m_bSaveAndValidate)
        value = item->GetWindowText();
    else
        item->SetWindowText(value);
}

void DDX_Text(DataExchange& dx, int id, int& value) {
    // This only checks that the control exists; the text-to-number conversion belongs to
    // GetDlgItemInt and SetDlgItemInt.
    if (!dx.PrepareCtrl(id)) return;
    if (dx.m_bSaveAndValidate)
        value = dx.m_pDlgWnd->GetDlgItemInt(id);
    else
        dx.m_pDlgWnd->SetDlgItemInt(id, value);
}

}  // namespace platform::toolkit

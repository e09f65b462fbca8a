/*
 * Routes a dialog's messages. WindowProc looks each message up in the message map and falls back
 * to DefWindowProc, which turns WM_CLOSE and unmapped IDOK or IDCANCEL clicks into OnCancel or
 * OnOK. OnOK ends the dialog only after saving the data succeeds.
 */
#include "platform/toolkit/dialog.h"

#include "platform/toolkit/data_exchange.h"
#include "platform/toolkit/dialog_units.h"

// A dialog's message map and its default answers to messages and buttons.

namespace platform::toolkit {

// Each edge is scaled on its own. With base units 7 x 13, a left of 10 DLU gives MulDiv(10, 7, 4)
// = 18 px and a top of 8 gives 13 px.
void Dialog::MapDialogRect(Rect* rect) const {
    rect->left = MulDiv(rect->left, baseUnits_.x, 4);
    rect->right = MulDiv(rect->right, baseUnits_.x, 4);
    rect->top = MulDiv(rect->top, baseUnits_.y, 8);
    rect->bottom = MulDiv(rect->bottom, baseUnits_.y, 8);
}

LResult Dialog::WindowProc(unsigned message, WParam wParam, LParam lParam) {
    if (const MessageMap* map = GetMessageMap()) {
        const MessageMapEntry* entry =
            message == WM_COMMAND
                ? map->FindCommand(HiWord(wParam), static_cast<int>(LoWord(wParam)))
                : map->FindMessage(message);
        if (entry) return entry->handler(*this, wParam, lParam);
    }
    return DefWindowProc(message, wParam, lParam);
}

LResult Dialog::DefWindowProc(unsigned message, WParam wParam, LParam) {
    if (message == WM_CLOSE) {
        OnCancel();
    } else if (message == WM_COMMAND && HiWord(wParam) == BN_CLICKED) {
        if (LoWord(wParam) == IDOK) OnOK();
        if (LoWord(wParam) == IDCANCEL) OnCancel();
    }
    // The answer is 0 whether or not the message was handled.
    return 0;
}

bool Dialog::OnInitDialog() {
    // Fills the controls from the members before the dialog is shown.
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    // When UpdateData(true) reports failure, the dialog stays open.
    if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace platform::toolkit

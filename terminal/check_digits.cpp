/*
 * Checks that a dialog control's text is only decimal digits; when it is not, selects that text
 * and focuses the control so the user can retype it.
 */
#include "terminal/check_digits.h"

#include <algorithm>
#include <string>

#include "platform/toolkit/edit.h"

using namespace platform::toolkit;

int CheckDigits(Window* parent, int id) {
    const std::string text = parent->GetDlgItemText(id);
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 1;
    Window* control = parent->GetDlgItem(id);
    if (auto* edit = dynamic_cast<Edit*>(control)) {
        edit->SetSel(0, -1);
        edit->ScrollCaret();
    }
    if (control) control->SetFocus();
    return 0;
}

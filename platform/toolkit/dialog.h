// Dialog: a window built from a DialogTemplate, modal or modeless.
//
// How it works: Create (modeless) or DoModal builds the window and its
// controls from the template in template order, in the template's font,
// converting dialog units with that font's base units. Then OnInitDialog
// runs; when it returns true the focus goes to the first tab stop in
// template order (an edit gets its whole text selected). A visible template
// is then shown. DoModal runs the window until EndDialog, then destroys it
// (WM_DESTROY reaches OnDestroy while the controls still exist) and
// returns the EndDialog result. The title bar's close button is the default
// cancel handling: OnCancel, which ends the dialog with IDCANCEL.
//
// Keyboard, as the classic dialog manager: every key-down (WM_KEYDOWN, or
// WM_SYSKEYDOWN with Alt), key-up and character (WM_CHAR, one message per
// code page 936 byte; Ctrl+A is 1, Enter 13, Ctrl+Enter 10) is offered to
// the focused control's attached object, then to its dialogs from the
// innermost out (PreTranslateMessage, true consumes), then gets the default
// handling of the innermost dialog:
//   Tab / Shift+Tab  next / previous visible, enabled tab stop in template
//                    order, wrapping; an edit reached so is selected whole.
//                    Ctrl+Tab is left to the control (a multi-line edit
//                    takes it as a tab character).
//   Enter            a multi-line edit with ES_WANTRETURN, or with Ctrl held,
//                    makes a new line; otherwise it clicks the enabled
//                    BS_DEFPUSHBUTTON or IDOK control if the dialog has one,
//                    else nothing.
//   Esc              WM_COMMAND IDCANCEL to the dialog: OnCancel.
//   Space            left to the control: clicks a focused button/check box.
// Unmapped BN_CLICKED of IDOK and IDCANCEL call OnOK and OnCancel.
//
// Painting: an OnPaint handler of the message map runs in every paint of the
// dialog's client area and may call DrawIcon. A minimised window is drawn by
// the window system from the window's icon (SetIcon), not by the dialog, so
// OnPaint never sees IsIconic() true on this platform.
//
// Threads: window thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/data_exchange.h"
#include "platform/toolkit/dialog_template.h"
#include "platform/toolkit/dialog_units.h"
#include "platform/toolkit/message_map.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

class Dialog : public Window {
public:
    explicit Dialog(const DialogTemplate& dialogTemplate, Window* parent = nullptr);
    ~Dialog() override;  // destroys the window if it still exists

    // Runs the dialog until EndDialog; returns its result, -1 when the
    // window could not be made.
    int DoModal();
    // Makes the dialog modeless: a child of parent when the template has
    // DS_CHILD, else a top-level window. False when it cannot be made.
    bool Create(Window* parent = nullptr);
    // Ends a modal run with the result; hides a modeless dialog.
    void EndDialog(int result);

    bool UpdateData(bool saveAndValidate = true);
    // Gives the control the focus as Tab would (an edit selected whole).
    void GotoDlgCtrl(Window* control);

    const DialogTemplate& GetTemplate() const { return template_; }
    BaseUnits GetBaseUnits() const { return baseUnits_; }
    // A rectangle in DLU (left, top, right, bottom) to pixels.
    void MapDialogRect(Rect* rect) const;

    LResult WindowProc(unsigned message, WParam wParam, LParam lParam) override;

protected:
    virtual bool OnInitDialog();  // the base runs UpdateData(false)
    virtual void DoDataExchange(DataExchange& dx);
    virtual void OnOK();      // UpdateData(true), then EndDialog(IDOK)
    virtual void OnCancel();  // EndDialog(IDCANCEL)
    virtual const MessageMap* GetMessageMap() const { return nullptr; }
    // What a message without an entry gets.
    virtual LResult DefWindowProc(unsigned message, WParam wParam, LParam lParam);
    // Within an OnPaint handler: draws the icon at client position x, y.
    void DrawIcon(int x, int y, const Icon& icon);

private:
    friend struct DialogAccess;
    bool Build(Window* parent, bool modal);
    bool BuildControls();
    void InitAndShow();

    DialogTemplate template_;
    Window* parent_;
    BaseUnits baseUnits_;
    struct Modal;
    std::unique_ptr<Modal> modal_;
    int result_ = 0;
};

}  // namespace platform::toolkit

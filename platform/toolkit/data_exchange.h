// Data exchange between a dialog's controls and its members.
//
// Dialog::UpdateData builds a DataExchange and calls DoDataExchange, where
// the dialog lists its bindings in order. With saveAndValidate true the
// controls are copied into the members; with false the members into the
// controls. DDX_Control attaches a control member to the control with the
// id (once; both directions), so that the member operates that control and
// its PreTranslateMessage takes part in pre-translation. Window thread only;
// a member that worker threads also read is an atomic word, bound by the
// atomic overload.
#pragma once

#include <atomic>
#include <string>

namespace platform::toolkit {

class Dialog;
class Window;

class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate)
        : m_pDlgWnd(&dialog), m_bSaveAndValidate(saveAndValidate) {}

    // The control with the id; a missing control fails the exchange.
    Window* PrepareCtrl(int id);
    bool Failed() const { return failed_; }

    Dialog* m_pDlgWnd;
    bool m_bSaveAndValidate;

private:
    bool failed_ = false;
};

// A check box's state as an int 0/1 (2 stays 2 when read from a three-state
// box; only 0 and 1 occur with automatic check boxes).
void DDX_Check(DataExchange& dx, int id, int& value);
void DDX_Check(DataExchange& dx, int id, std::atomic<int>& value);
void DDX_Control(DataExchange& dx, int id, Window& control);
void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Text(DataExchange& dx, int id, int& value);

}  // namespace platform::toolkit

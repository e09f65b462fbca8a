// Button: a push button or an automatic check box.
//
// A user's click, or Space on the focused button, raises BN_CLICKED at the
// dialog (after a check box has toggled). SetCheck changes the mark only and
// raises nothing. Window thread only.
#pragma once

#include "platform/toolkit/window.h"

namespace platform::toolkit {

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

class Button : public Window {
public:
    int GetCheck() const;           // BST_CHECKED or BST_UNCHECKED (push buttons: unchecked)
    void SetCheck(int checkState);  // nonzero checks; no BN_CLICKED
};

}  // namespace platform::toolkit

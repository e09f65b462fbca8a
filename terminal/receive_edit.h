// The receive display's key rules: the user selects, scrolls, copies and
// selects all, but never changes the text (typing, Backspace, Delete, paste,
// cut and undo have no effect).
#pragma once

#include "platform/toolkit/edit.h"

class CReceiveEdit : public platform::toolkit::Edit {
public:
    bool PreTranslateMessage(const platform::toolkit::Msg& msg) override;
};

// The receive display's key rules: the user selects, scrolls, copies and
// selects all, but never changes the text (typing, Backspace, Delete, paste,
// cut and undo have no effect). A ReceiveDisplay: positions are 64-bit and
// the text shown is the receive store's.
#pragma once

#include "platform/toolkit/receive_display.h"

class CReceiveEdit : public platform::toolkit::ReceiveDisplay {
public:
    bool PreTranslateMessage(const platform::toolkit::Msg& msg) override;
};

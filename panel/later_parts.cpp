// Handlers of the panel whose rooms come later (loop send): each is bound in
// the message map and does nothing until its room fills it in.
#include "panel/extend_panel.h"

void CExtendPanel::OnLoopSend() {}

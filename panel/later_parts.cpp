// Handlers of the panel whose rooms come later (loop send, file send): each
// is bound in the message map and does nothing until its room fills it in.
#include "panel/extend_panel.h"

void CExtendPanel::OnLoopSend() {}
void CExtendPanel::OnChooseFile() {}
void CExtendPanel::OnSendFile() {}

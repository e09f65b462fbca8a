// Handlers of the panel whose room comes later (file send): each
// is bound in the message map and does nothing until its room fills it in.
#include "panel/extend_panel.h"

void CExtendPanel::OnChooseFile() {}
void CExtendPanel::OnSendFile() {}

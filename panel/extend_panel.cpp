#include "panel/extend_panel.h"

#include "resources/extend_template.h"

CExtendPanel::CExtendPanel() : Dialog(ExtendTemplate()) {}

CExtendPanel::~CExtendPanel() = default;

// Fourth of the application's globals: after the status bar, before the
// port object, so it outlives the port's closing at exit.
CExtendPanel g_extendPanel __attribute__((init_priority(1004)));

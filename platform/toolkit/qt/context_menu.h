// The Qt side of context-menu extras (context_menu.h): adds a control's
// extra entries to the QMenu it is about to show. Toolkit-internal.
#pragma once

#include <memory>

class QMenu;

namespace platform::toolkit::detail {

struct WindowCore;

// Appends the core's extras to menu, after a separator when they follow the
// control's own entries; nothing when it has none.
void AddMenuExtras(QMenu& menu, const std::weak_ptr<WindowCore>& control, bool afterOwn = true);

}  // namespace platform::toolkit::detail

#include "platform/toolkit/qt/context_menu.h"

#include <QMenu>

#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

void SetContextMenuExtras(Window& control, MenuExtras extras) {
    if (const auto& core = control.Core()) core->menuExtras = std::move(extras);
}

}  // namespace platform::toolkit

namespace platform::toolkit::detail {

namespace {

// The command goes to the dialog when the entry is triggered, inside the
// menu's exec; the control may be gone by then, so it is looked up again.
void AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries,
                const std::weak_ptr<WindowCore>& control) {
    for (const MenuEntry& entry : entries) {
        if (entry.text.empty() && entry.submenu.empty()) {
            menu.addSeparator();
        } else if (!entry.submenu.empty()) {
            QMenu* sub = menu.addMenu(FromCp936(entry.text));
            sub->setEnabled(entry.enabled);
            AddEntries(*sub, entry.submenu, control);
        } else {
            QAction* action = menu.addAction(FromCp936(entry.text));
            action->setCheckable(entry.checked);
            action->setChecked(entry.checked);
            action->setEnabled(entry.enabled);
            const int id = entry.id;
            QObject::connect(action, &QAction::triggered, &menu, [control, id] {
                auto core = control.lock();
                if (!core || !core->Alive() || !core->parent || !core->parent->Alive()) return;
                Dispatch(*core->parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0);
            });
        }
    }
}

}  // namespace

void AddMenuExtras(QMenu& menu, const std::weak_ptr<WindowCore>& control) {
    auto core = control.lock();
    if (!core || !core->menuExtras) return;
    const std::vector<MenuEntry> entries = Guarded<std::vector<MenuEntry>>(
        [&] { return core->menuExtras(); }, std::vector<MenuEntry>{});
    if (entries.empty()) return;
    menu.addSeparator();
    AddEntries(menu, entries, control);
}

}  // namespace platform::toolkit::detail

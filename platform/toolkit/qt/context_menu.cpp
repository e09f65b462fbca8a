/*
 * Adds the program's entries to a control's context menu. SetContextMenuExtras stores the entry
 * callback on the window core and, the first time, gives a combo box or button an event filter
 * that opens a menu. AddMenuExtras asks the callback for entries inside Guarded, and AddEntries
 * turns them into actions whose triggering dispatches WM_COMMAND with the entry id to the
 * control's parent. Only weak references to the control are held, so a control gone while its menu
 * is open sends nothing.
 */
#include "platform/toolkit/qt/context_menu.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

#include "platform/toolkit/context_menu.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace {

// Gives a control without a menu of its own (a combo box, a button) one
// made of the program's entries: right button, menu key or Shift+F10.
class PlainControlMenu : public QObject {
public:
    PlainControlMenu(QWidget* widget, std::weak_ptr<detail::WindowCore> core)
        : QObject(widget), core_(std::move(core)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::ContextMenu) {
            Show(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Modifiers must equal Shift exactly, so Ctrl+Shift+F10 does not open the menu.
            const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
            if (shiftF10 || key->key() == Qt::Key_Menu) {
                // A menu opened from the keyboard has no pointer position, so it appears at the
                // widget's bottom-left corner.
                Show(widget->mapToGlobal(widget->rect().bottomLeft()));
                return true;
            }
        }
        return false;
    }

private:
    void Show(const QPoint& at) {
        // Held by QPointer because exec runs a nested loop in which the parent, and the menu with
        // it, may be deleted; deleting the resulting null pointer does nothing.
        QPointer<QMenu> menu = new QMenu(static_cast<QWidget*>(parent()));
        detail::AddMenuExtras(*menu, core_, false);
        // When the callback gives no entries the menu stays empty and is not shown.
        if (!menu->isEmpty()) menu->exec(at);
        delete menu.data();
    }

    std::weak_ptr<detail::WindowCore> core_;
};

}  // namespace

void SetContextMenuExtras(Window& control, MenuExtras extras) {
    const auto& core = control.Core();
    if (!core) return;
    // The filter is installed only when the first callback is set, so replacing the callback never
    // stacks filters.
    const bool first = !core->menuExtras;
    core->menuExtras = std::move(extras);
    QWidget* widget = core->widget;
    if (!first || !widget) return;
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractButton*>(widget))
        widget->installEventFilter(new PlainControlMenu(widget, core));
}

}  // namespace platform::toolkit

namespace platform::toolkit::detail {

namespace {

// The command goes to the dialog when the entry is triggered, inside the
// menu's exec; the control may be gone by then, so it is looked up again.
void AddEntries(QMenu& menu, const std::vector<MenuEntry>& entries,
                const std::weak_ptr<WindowCore>& control) {
    for (const MenuEntry& entry : entries) {
        // An entry with neither text nor submenu is a separator; an entry with a submenu uses no
        // id of its own.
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
            if (!entry.tip.empty()) {
                action->setToolTip(FromCp936(entry.tip));
                menu.setToolTipsVisible(true);
            }
            const int id = entry.id;
            QObject::connect(action, &QAction::triggered, &menu, [control, id] {
                auto core = control.lock();
                if (!core || !core->Alive() || !core->parent || !core->parent->Alive()) return;
                // The id goes in the low word with notification code 0, as a menu command; e.g. id
                // 40001 gives wParam 0x9C41.
                Dispatch(*core->parent, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0);
            });
        }
    }
}

}  // namespace

void AddMenuExtras(QMenu& menu, const std::weak_ptr<WindowCore>& control, bool afterOwn) {
    auto core = control.lock();
    if (!core || !core->menuExtras) return;
    const std::vector<MenuEntry> entries = Guarded<std::vector<MenuEntry>>(
        [&] { return core->menuExtras(); }, std::vector<MenuEntry>{});
    if (entries.empty()) return;
    // A separator sets these entries apart from the widget's own items when they follow them.
    if (afterOwn) menu.addSeparator();
    AddEntries(menu, entries, control);
}

}  // namespace platform::toolkit::detail

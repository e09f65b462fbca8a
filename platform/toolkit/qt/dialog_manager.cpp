/*
 * Implements the dialog manager's keyboard behaviour over a dialog's WindowCore children, whose
 * order is the template order. IsTabStop decides which controls may take focus, FocusControl
 * focuses a control and selects its text, and FocusFirstTabStop and MoveTabFocus walk the children
 * using both. HandleDialogKey takes unconsumed Tab, Backtab, Enter and Escape keys: Tab moves the
 * focus, Enter clicks the default button through WM_COMMAND and Escape sends an IDCANCEL click.
 */
#include "platform/toolkit/qt/dialog_manager.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include "platform/toolkit/qt/text_control.h"
#include "platform/toolkit/qt/widgets.h"

namespace platform::toolkit::detail {

namespace {

// Covers the three edit widget kinds; any other widget is left as it is.
void SelectAll(QWidget* widget) {
    if (auto* line = dynamic_cast<QLineEdit*>(widget)) line->selectAll();
    if (auto* multi = dynamic_cast<MultiEditWidget*>(widget)) multi->selectAll();
    if (auto* text = dynamic_cast<TextControl*>(widget)) text->SetSel(0, -1, true);
}

// The control Enter clicks: the dialog's default push button, else IDOK.
WindowCore* DefaultButton(WindowCore& dialog) {
    // First choice is any live push button styled BS_DEFPUSHBUTTON, then any live control with id
    // IDOK; null when there is neither.
    for (const auto& child : dialog.children)
        if (child->Alive() && child->kind == ControlKind::PushButton &&
            (child->style & BS_DEFPUSHBUTTON))
            return child.get();
    for (const auto& child : dialog.children)
        if (child->Alive() && child->type == CoreType::Control && child->id == IDOK)
            return child.get();
    return nullptr;
}

bool HandleEnter(WindowCore& dialog, WindowCore* focused, const QKeyEvent& key) {
    if (focused) {
        if (auto* multi = dynamic_cast<MultiEditWidget*>(focused->widget)) {
            // A multi-line edit that wants Return, or any Ctrl+Enter there, is left to the
            // control.
            if (multi->WantsReturn() || (key.modifiers() & Qt::ControlModifier)) return false;
        }
    }
    // Enter is consumed even when there is no default button or it is disabled, in which case
    // nothing is clicked.
    WindowCore* button = DefaultButton(dialog);
    if (button && button->widget->isEnabled()) {
        Dispatch(dialog, WM_COMMAND, MakeWParam(static_cast<unsigned>(button->id), BN_CLICKED), 0);
    }
    return true;
}

}  // namespace

bool IsTabStop(const WindowCore& control) {
    if (control.type != CoreType::Control || !control.Alive() || !(control.style & WS_TABSTOP))
        return false;
    // Visibility is measured relative to the dialog, so a control counts while the dialog itself
    // is still hidden.
    QWidget* dialogWidget = control.parent ? control.parent->widget : nullptr;
    return control.widget->isEnabled() &&
           (dialogWidget ? control.widget->isVisibleTo(dialogWidget) : control.widget->isVisible());
}

void FocusControl(WindowCore& control, Qt::FocusReason reason) {
    if (!control.Alive()) return;
    control.widget->setFocus(reason);
    SelectAll(control.widget);
}

bool FocusFirstTabStop(WindowCore& dialog) {
    for (const auto& child : dialog.children) {
        if (IsTabStop(*child)) {
            FocusControl(*child, Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

bool MoveTabFocus(WindowCore& dialog, WindowCore* from, bool forward) {
    const auto& children = dialog.children;
    const int count = static_cast<int>(children.size());
    if (count == 0) return false;
    // When from is not found, the start lies just outside the list, so the first step reaches
    // index 0 going forward or count-1 going backward.
    int position = forward ? -1 : count;
    for (int i = 0; i < count; ++i)
        if (children[static_cast<std::size_t>(i)].get() == from) position = i;
    for (int step = 1; step <= count; ++step) {
        // The double modulo keeps a negative sum in range: with count 4, backward from index 0
        // gives ((-1 % 4) + 4) % 4 = 3. Since there are count steps, from itself is tried last.
        const int i = ((position + (forward ? step : -step)) % count + count) % count;
        WindowCore& candidate = *children[static_cast<std::size_t>(i)];
        if (IsTabStop(candidate)) {
            FocusControl(candidate, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool HandleDialogKey(WindowCore& dialog, WindowCore* focused, const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    switch (key.key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            // Ctrl+Tab and Alt+Tab are left to the control. Backtab always moves backward, and so
            // does Tab with Shift.
            if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
            const bool forward = key.key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
            // A focused widget that is not a direct child of this dialog gives no starting point,
            // so the walk begins at an end of the list.
            WindowCore* from = (focused && focused->parent == &dialog) ? focused : nullptr;
            MoveTabFocus(dialog, from, forward);
            // The key is consumed even when no tab stop exists.
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return HandleEnter(dialog, focused, key);
        case Qt::Key_Escape:
            Dispatch(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
            return true;
        default:
            return false;
    }
}

}  // namespace platform::toolkit::detail

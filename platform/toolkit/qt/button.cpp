/*
 * Reads and sets a button's check state on the Qt widget behind the window core; a missing core, a
 * widget that is no button, or one that cannot be checked reads as unchecked and ignores sets.
 */
#include "platform/toolkit/button.h"

#include <QCheckBox>

#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace {
QAbstractButton* ButtonOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<QAbstractButton*>(core->widget) : nullptr;
}
}  // namespace

int Button::GetCheck() const {
    QAbstractButton* button = ButtonOf(core_);
    return (button && button->isCheckable() && button->isChecked()) ? BST_CHECKED : BST_UNCHECKED;
}

void Button::SetCheck(int checkState) {
    // setChecked emits toggled, never clicked: no BN_CLICKED, as required.
    QAbstractButton* button = ButtonOf(core_);
    // Any state other than BST_UNCHECKED checks the button.
    if (button && button->isCheckable()) button->setChecked(checkState != BST_UNCHECKED);
}

}  // namespace platform::toolkit

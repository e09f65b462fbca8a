#include "platform/toolkit/combo_box.h"

#include <QComboBox>

#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace {

QComboBox* ComboOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<QComboBox*>(core->widget) : nullptr;
}

// The closed box shows the selected entry's tooltip as its own, whatever
// changes the selection (the user, the program, entries added or deleted).
void ShowSelectedTip(QComboBox* combo) {
    const int selected = combo->currentIndex();
    combo->setToolTip(selected >= 0 ? combo->itemData(selected, Qt::ToolTipRole).toString()
                                    : QString());
}

void FollowSelectionWithTip(QComboBox* combo) {
    static const char* const kFollows = "telvarindoTipFollowsSelection";
    if (combo->property(kFollows).toBool()) return;
    combo->setProperty(kFollows, true);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                     [combo] { ShowSelectedTip(combo); });
}

}  // namespace

int ComboBox::InsertString(int index, const std::string& text) {
    QComboBox* combo = ComboOf(core_);
    if (!combo) return CB_ERR;
    if (index < 0 || index > combo->count()) index = combo->count();
    const int selected = combo->currentIndex();
    combo->insertItem(index, detail::FromCp936(text));
    // Qt selects the first entry added to an empty box; the classic list
    // keeps no selection until one is made.
    if (selected < 0) combo->setCurrentIndex(-1);
    return index;
}

int ComboBox::DeleteString(int index) {
    QComboBox* combo = ComboOf(core_);
    if (!combo || index < 0 || index >= combo->count()) return CB_ERR;
    const bool wasSelected = combo->currentIndex() == index;
    combo->removeItem(index);
    // Qt moves the selection to a neighbour; the classic list drops it.
    if (wasSelected) combo->setCurrentIndex(-1);
    return combo->count();
}

void ComboBox::ResetContent() {
    if (QComboBox* combo = ComboOf(core_)) combo->clear();
}

int ComboBox::GetCount() const {
    QComboBox* combo = ComboOf(core_);
    return combo ? combo->count() : 0;
}

int ComboBox::GetCurSel() const {
    QComboBox* combo = ComboOf(core_);
    return (combo && combo->currentIndex() >= 0) ? combo->currentIndex() : CB_ERR;
}

int ComboBox::SetCurSel(int index) {
    QComboBox* combo = ComboOf(core_);
    if (!combo) return CB_ERR;
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);  // emits no activated: no CBN_SELCHANGE
    return index;
}

std::string ComboBox::GetLBText(int index) const {
    QComboBox* combo = ComboOf(core_);
    if (!combo || index < 0 || index >= combo->count()) return {};
    return detail::ToCp936(combo->itemText(index));
}

void ComboBox::SetItemTip(int index, const std::string& text) {
    QComboBox* combo = ComboOf(core_);
    if (!combo || index < 0 || index >= combo->count()) return;
    // The dropped list's view shows an entry's tooltip role on hover.
    combo->setItemData(index, text.empty() ? QVariant() : QVariant(detail::FromCp936(text)),
                       Qt::ToolTipRole);
    FollowSelectionWithTip(combo);
    ShowSelectedTip(combo);
}

std::string ComboBox::GetItemTip(int index) const {
    QComboBox* combo = ComboOf(core_);
    if (!combo || index < 0 || index >= combo->count()) return {};
    return detail::ToCp936(combo->itemData(index, Qt::ToolTipRole).toString());
}

}  // namespace platform::toolkit

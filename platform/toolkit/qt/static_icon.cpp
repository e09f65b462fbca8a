/*
 * Shows an icon in a static control's QLabel and keeps the Icon itself as a property of the label,
 * so GetIcon returns what SetIcon last stored.
 */
#include "platform/toolkit/static_icon.h"

#include <QLabel>

#include "platform/toolkit/qt/icon_image.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace {
// The icon a static control shows, kept beside its widget.
constexpr const char* kIconProperty = "platform.toolkit.icon";
}  // namespace

Icon StaticIcon::SetIcon(const Icon& icon) {
    auto* label = core_ ? dynamic_cast<QLabel*>(core_->widget) : nullptr;
    if (!label) return {};
    // Read before the property is replaced, so the caller gets the old icon back.
    Icon previous = GetIcon();
    // A null icon clears the pixmap but is still stored below, so GetIcon then returns it.
    label->setPixmap(icon.IsNull() ? QPixmap() : QPixmap::fromImage(icon.Image()->image));
    label->setProperty(kIconProperty, QVariant::fromValue(std::make_shared<Icon>(icon)));
    return previous;
}

Icon StaticIcon::GetIcon() const {
    auto* label = core_ ? dynamic_cast<QLabel*>(core_->widget) : nullptr;
    if (!label) return {};
    const QVariant v = label->property(kIconProperty);
    if (!v.isValid()) return {};
    return *v.value<std::shared_ptr<Icon>>();
}

}  // namespace platform::toolkit

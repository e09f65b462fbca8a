/*
 * Measures a control's caption against the room it has: MeasureCaption picks the Qt widget kind
 * and returns the text's size beside the room the style leaves for it. Check boxes and push
 * buttons ask the style for their contents rect, group boxes for their label's position, labels
 * use their contents rect, and any other widget reports no text with its whole size.
 */
#include "platform/toolkit/caption_fit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace {

Size SizeOf(const QRect& r) { return {r.width(), r.height()}; }

Size TextSize(const QWidget* widget, const QString& text) {
    // An empty caption measures 0 by 0 rather than one line of the font's height.
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(widget->font());
    return {metrics.horizontalAdvance(text), metrics.height()};
}

QStyleOptionButton ButtonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    // initFrom takes state, rect and font metrics from the widget but no text, so the text is set
    // separately.
    option.initFrom(button);
    option.text = button->text();
    return option;
}

CaptionFit CheckBoxFit(const QCheckBox* box) {
    const QStyleOptionButton option = ButtonOption(box);
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return {TextSize(box, box->text()), SizeOf(room)};
}

CaptionFit PushButtonFit(const QPushButton* button) {
    const QStyleOptionButton option = ButtonOption(button);
    const QRect room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return {TextSize(button, button->text()), SizeOf(room)};
}

// The title runs from its indent to the box's right edge.
CaptionFit GroupBoxFit(const QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const Size text = TextSize(box, box->title());
    // The width runs from the label's left edge to the box's right edge, e.g. a 200-wide box whose
    // label starts at 8 gives 192; the height takes the larger of label and text.
    return {text, {box->width() - label.left(), std::max(label.height(), text.cy)}};
}

}  // namespace

CaptionFit MeasureCaption(const Window& control) {
    // A control that is no longer a window gives an empty result without touching its widget.
    const QWidget* widget = control.IsWindow() ? control.Core()->widget : nullptr;
    if (!widget) return {};
    if (const auto* box = qobject_cast<const QCheckBox*>(widget)) return CheckBoxFit(box);
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) return PushButtonFit(button);
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return GroupBoxFit(group);
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return {TextSize(label, label->text()), SizeOf(label->contentsRect())};
    return {{}, {widget->width(), widget->height()}};
}

}  // namespace platform::toolkit

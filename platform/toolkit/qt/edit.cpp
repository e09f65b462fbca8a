/*
 * Implements Edit on Qt by checking which widget the core holds: the toolkit's own TextControl, a
 * LineEditWidget or a MultiEditWidget, tried in that order. Offsets in the API are converted to
 * widget character indices with CharIndex and back with ByteOffset, with the bool telling
 * single-line text from multi-line text. With no core or another widget, setters do nothing and
 * getters return 0.
 */
#include "platform/toolkit/edit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <climits>

#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/text_control.h"
#include "platform/toolkit/qt/widgets.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit {

namespace {

using detail::LineEditWidget;
using detail::MultiEditWidget;

// Stands for no limit: LimitText maps a maxChars of zero or less to it, and a TextControl reports
// it.
constexpr int kLargestLimit = 0x7FFFFFFE;

LineEditWidget* LineOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<LineEditWidget*>(core->widget) : nullptr;
}
MultiEditWidget* MultiOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<MultiEditWidget*>(core->widget) : nullptr;
}
// A text control of the toolkit's own (the receive display) answers itself.
detail::TextControl* TextOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<detail::TextControl*>(core->widget) : nullptr;
}

}  // namespace

void Edit::LimitText(int maxChars) {
    if (TextOf(core_)) return;  // it has no limit
    // For example, LimitText(0) sets kLargestLimit and LimitText(100) sets 100.
    const int limit = maxChars <= 0 ? kLargestLimit : maxChars;
    if (auto* line = LineOf(core_)) line->setMaxLength(limit);
    if (auto* multi = MultiOf(core_)) multi->SetLimit(limit);
}

int Edit::GetLimitText() const {
    if (TextOf(core_)) return kLargestLimit;
    if (auto* line = LineOf(core_)) return line->maxLength();
    if (auto* multi = MultiOf(core_)) return multi->Limit();
    return 0;
}

// A negative start clears the selection. For a single-line edit noScroll is ignored.
void Edit::SetSel(int start, int end, bool noScroll) {
    if (auto* control = TextOf(core_)) return control->SetSel(start, end, noScroll);
    if (auto* line = LineOf(core_)) {
        const QString text = line->text();
        if (start < 0) return line->deselect();
        const int anchor = detail::CharIndex(text, start, false);
        const int caret = detail::CharIndex(text, end, false);
        // The anchor sits at start and the caret at end, so an end before start gives a negative
        // length and a backward selection.
        line->setSelection(anchor, caret - anchor);
        return;
    }
    if (auto* multi = MultiOf(core_)) {
        const QString text = multi->toPlainText();
        QTextCursor cursor = multi->textCursor();
        if (start < 0) {
            cursor.clearSelection();
        } else {
            cursor.setPosition(detail::CharIndex(text, start, true));
            // Moving with KeepAnchor extends from the start position, leaving the caret at end.
            cursor.setPosition(detail::CharIndex(text, end, true), QTextCursor::KeepAnchor);
        }
        multi->setTextCursor(cursor);
        if (!noScroll) multi->ensureCursorVisible();
    }
}

void Edit::GetSel(int& start, int& end) const {
    // Zeroed first so that an unknown widget reports 0, 0.
    start = end = 0;
    if (auto* control = TextOf(core_)) return control->GetSel(start, end);
    if (auto* line = LineOf(core_)) {
        const QString text = line->text();
        int first = line->cursorPosition(), last = first;
        if (line->hasSelectedText()) {
            first = line->selectionStart();
            // With no selection, start and end both equal the caret position; with one, end is
            // start plus the selected length.
            last = first + static_cast<int>(line->selectedText().size());
        }
        start = detail::ByteOffset(text, first, false);
        end = detail::ByteOffset(text, last, false);
        return;
    }
    if (auto* multi = MultiOf(core_)) {
        const QString text = multi->toPlainText();
        const QTextCursor cursor = multi->textCursor();
        start = detail::ByteOffset(text, cursor.selectionStart(), true);
        end = detail::ByteOffset(text, cursor.selectionEnd(), true);
    }
}

// The second parameter is not used on any path. In a line edit, insert replaces the selection, or
// inserts at the caret when nothing is selected.
void Edit::ReplaceSel(const std::string& text, bool) {
    if (auto* control = TextOf(core_)) return control->ReplaceSel(text);
    if (auto* line = LineOf(core_)) {
        line->insert(detail::FromCp936(text));
        // EN_UPDATE and then EN_CHANGE are raised on the core for a line edit only.
        detail::Notify(core_, EN_UPDATE);
        detail::Notify(core_, EN_CHANGE);
        return;
    }
    if (auto* multi = MultiOf(core_)) multi->ReplaceSelection(detail::ToWidgetText(text, true));
}

void Edit::ScrollCaret() {
    if (auto* control = TextOf(core_)) return control->ScrollCaret();
    if (auto* multi = MultiOf(core_)) multi->ensureCursorVisible();
    // A single-line edit always keeps its caret in view.
}

int Edit::GetLineCount() const {
    if (auto* control = TextOf(core_)) return control->LineCount();
    if (LineOf(core_)) return 1;
    // Counts text blocks, so an empty document still reports 1.
    if (auto* multi = MultiOf(core_)) return multi->document()->blockCount();
    return 0;
}

void Edit::SetReadOnly(bool readOnly) {
    if (TextOf(core_)) return;  // the user never changes its text anyway
    if (auto* line = LineOf(core_)) line->setReadOnly(readOnly);
    if (auto* multi = MultiOf(core_)) multi->setReadOnly(readOnly);
}

// A TextControl counts as multi-line.
bool Edit::IsMultiLine() const { return MultiOf(core_) != nullptr || TextOf(core_) != nullptr; }

}  // namespace platform::toolkit

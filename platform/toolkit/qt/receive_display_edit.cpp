// ReceiveDisplay: Edit's calls with 64-bit positions and shown content,
// answered by the receive display's widget.
#include <algorithm>

#include "platform/toolkit/qt/receive_display_widget.h"
#include "platform/toolkit/receive_display.h"

namespace platform::toolkit {

namespace {

// Null unless the core's widget is a ReceiveDisplayWidget. Each method below then falls back to
// the plain Edit calls with int positions and the window text.
detail::ReceiveDisplayWidget* WidgetOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<detail::ReceiveDisplayWidget*>(core->widget) : nullptr;
}

}  // namespace

TextPos ReceiveDisplay::GetTextLength() const {
    if (auto* display = WidgetOf(Core())) return display->Length();
    return GetWindowTextLength();
}

void ReceiveDisplay::SetSelection(TextPos start, TextPos end, bool noScroll) {
    if (auto* display = WidgetOf(Core())) return display->Select(start, end, noScroll);
    const auto toInt = [](TextPos pos) {
        // Positions past INT_MAX become INT_MAX; below -1 becomes -1.
        return static_cast<int>(std::clamp<TextPos>(pos, -1, 0x7FFFFFFF));
    };
    SetSel(toInt(start), toInt(end), noScroll);
}

void ReceiveDisplay::GetSelection(TextPos& start, TextPos& end) const {
    if (auto* display = WidgetOf(Core())) return display->Selection(start, end);
    int from = 0, to = 0;
    GetSel(from, to);
    start = from;
    end = to;
}

std::string ReceiveDisplay::GetTextRange(TextPos from, TextPos to) const {
    if (auto* display = WidgetOf(Core())) return display->TextRange(from, to);
    const std::string text = GetWindowText();
    const auto size = static_cast<TextPos>(text.size());
    // Clamped as in DisplayBytes::Copy: from 5 to 2 in a 10-byte text gives an empty string.
    from = std::clamp<TextPos>(from, 0, size);
    to = std::clamp<TextPos>(to, from, size);
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void ReceiveDisplay::ShowContent(std::shared_ptr<const DisplayContent> content) {
    if (auto* display = WidgetOf(Core())) return display->ShowContent(std::move(content));
    std::string text;
    if (content) {
        // Without the widget the whole content is copied into one string for the window text; null
        // content clears it.
        text.resize(static_cast<std::size_t>(content->Size()));
        content->Read(0, text.data(), text.size());
    }
    SetWindowText(text);
}

void ReceiveDisplay::ContentAppended() {
    // Without the display widget this does nothing: appended content does not reach a plain
    // window's text.
    if (auto* display = WidgetOf(Core())) display->ContentAppended();
}

}  // namespace platform::toolkit

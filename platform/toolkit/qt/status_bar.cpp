/*
 * Creates a status bar as a StatusBarWidget along the bottom of its parent and forwards parts,
 * pane texts and height to it, converting texts between code page 936 and QString. SetText may be
 * called from any thread. Off the window thread it posts the update. A sequence number taken when
 * the call is made lets the widget drop a text older than one it already shows.
 */
#include "platform/toolkit/status_bar.h"

#include <QWidget>
#include <cstdint>

#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/widgets.h"
#include "platform/toolkit/qt/window_core.h"
#include "platform/toolkit/window_thread.h"

namespace platform::toolkit {

namespace {
detail::StatusBarWidget* BarOf(const std::shared_ptr<detail::WindowCore>& core) {
    return core ? dynamic_cast<detail::StatusBarWidget*>(core->widget) : nullptr;
}
}  // namespace

bool StatusBar::Create(Window* parent, int id) {
    // Fails for a missing or dead parent, and for an object that already has a window.
    if (!parent || !parent->IsWindow() || IsWindow()) return false;
    QWidget* parentWidget = parent->Core()->widget;
    auto core = std::make_shared<detail::WindowCore>();
    core->type = detail::CoreType::StatusBar;
    core->id = id;
    core->style = WS_VISIBLE;
    auto* bar = new detail::StatusBarWidget(parentWidget);
    const int height = bar->PreferredHeight();
    // Spans the parent's full width at its bottom edge, as high as the bar's preferred height
    // (font height plus 8).
    bar->setGeometry(0, parentWidget->height() - height, parentWidget->width(), height);
    bar->show();
    detail::BindWidget(core, bar);
    core->parent = parent->Core().get();
    core->parent->children.push_back(core);
    AttachCore(core, true);
    return true;
}

bool StatusBar::SetParts(const std::vector<int>& rightEdges) {
    auto* bar = BarOf(core_);
    if (!bar) return false;
    bar->SetParts(rightEdges);
    return true;
}

int StatusBar::GetParts() const {
    auto* bar = BarOf(core_);
    return bar ? bar->Parts() : 0;
}

void StatusBar::SetText(int pane, const std::string& text) {
    auto core = core_;  // the object's core is fixed once Create has returned
    if (!core) return;
    // The order of the calls is the order of the texts, although a worker's
    // text reaches the bar later than one set on the window thread.
    const std::uint64_t sequence = detail::NextPaneTextSequence();
    // The sequence is taken before conversion and posting, so it reflects the order of the calls,
    // not the order of arrival.
    QString wide = detail::FromCp936(text);
    if (IsWindowThread()) {
        if (auto* bar = BarOf(core)) bar->SetPaneText(pane, std::move(wide), sequence);
        return;
    }
    // The lambda holds the core by shared pointer, and it looks up the widget again when the call
    // runs on the window thread.
    detail::PostCall(*core, [core, pane, sequence, wide = std::move(wide)]() mutable {
        if (auto* bar = BarOf(core)) bar->SetPaneText(pane, std::move(wide), sequence);
    });
}

std::string StatusBar::GetText(int pane) const {
    auto* bar = BarOf(core_);
    return bar ? detail::ToCp936(bar->PaneText(pane)) : std::string();
}

int StatusBar::GetHeight() const {
    auto* bar = BarOf(core_);
    return bar ? bar->height() : 0;
}

}  // namespace platform::toolkit

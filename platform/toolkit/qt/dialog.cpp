/*
 * Builds and runs dialogs from a DialogTemplate on Qt. Build makes a shared WindowCore and a
 * DialogWidget, which is a child widget when the template has DS_CHILD and a live parent and a
 * top-level window otherwise; it sizes the widget from dialog units, links the core under the
 * parent's core and builds every control from the template. InitAndShow then runs OnInitDialog,
 * shows the dialog and sets the first focus. DoModal runs a nested QEventLoop until EndDialog or
 * destruction exits it, while Create leaves the dialog modeless. DialogAccess tears windows down,
 * and the Modal record is the state that EndDialog, DoModal and Destroy share.
 */
#include "platform/toolkit/dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>

#include "platform/toolkit/application.h"
#include "platform/toolkit/backend.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/qt/custom_controls.h"
#include "platform/toolkit/qt/dialog_manager.h"
#include "platform/toolkit/qt/fonts.h"
#include "platform/toolkit/qt/icon_image.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/widgets.h"
#include "platform/toolkit/qt/window_core.h"
#include "platform/toolkit/static_icon.h"
#include "platform/toolkit/window_thread.h"

namespace platform::toolkit {

// loop points at DoModal's local event loop only while exec runs. ended is set by EndDialog. modal
// tells EndDialog whether a dialog with no running loop should be hidden.
struct Dialog::Modal {
    QEventLoop* loop = nullptr;
    bool ended = false;
    bool modal = false;
};

namespace {

// Every kind not listed, and a Custom class that is unregistered or has no makeObject, gets a
// plain Window.
std::unique_ptr<Window> DefaultObjectFor(const ControlTemplate& control) {
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::AutoCheckBox:
            return std::make_unique<Button>();
        case ControlKind::DropDownList:
            return std::make_unique<ComboBox>();
        case ControlKind::Edit:
        case ControlKind::MultiLineEdit:
            return std::make_unique<Edit>();
        case ControlKind::StaticIcon:
            return std::make_unique<StaticIcon>();
        case ControlKind::Custom:
            if (const auto* custom = detail::FindCustomControl(control.className))
                if (custom->makeObject) return custom->makeObject();
            return std::make_unique<Window>();
        default:
            return std::make_unique<Window>();
    }
}

// CustomizeWindowHint makes Qt show only the hints set here. For example, DS_CAPTION|DS_SYSMENU
// gives a title bar with a close button but no minimise or maximise button, and a style without
// DS_CAPTION gives a frameless window.
Qt::WindowFlags TopLevelFlags(std::uint32_t style) {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    flags |= (style & DS_CAPTION) ? Qt::WindowTitleHint : Qt::FramelessWindowHint;
    if (style & DS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & DS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & DS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// Giving the flags together with setParent makes the widget a window while keeping its owner. Only
// an owned modal dialog gets ApplicationModal; an unowned modal dialog still runs DoModal's loop
// without Qt modality.
void MakeTopLevel(QWidget* widget, const DialogTemplate& t, QWidget* owner, bool modal) {
    if (owner)
        widget->setParent(owner, TopLevelFlags(t.style));  // stays above its owner
    else
        widget->setWindowFlags(TopLevelFlags(t.style));
    widget->setWindowTitle(detail::FromCp936(t.caption));
    if (modal && owner) widget->setWindowModality(Qt::ApplicationModal);
}

// Uses the widget's current size, so it must run after the final resize. With no screen at all,
// the position is left as it is.
void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

// The dialog gets WM_DESTROY before its nested dialogs, depth first. Controls get no WM_DESTROY,
// and children that are already gone are skipped.
void SendDestroy(detail::WindowCore& core) {
    detail::Dispatch(core, WM_DESTROY, 0, 0);
    const auto children = core.children;  // a handler may change the list
    for (const auto& child : children)
        if (child->type == detail::CoreType::Dialog && child->Alive()) SendDestroy(*child);
}

// Erasing the entry drops the parent's shared reference to this core. A core with no parent is
// left untouched.
void Unlink(detail::WindowCore& core) {
    if (!core.parent) return;
    auto& siblings = core.parent->children;
    std::erase_if(siblings, [&](const auto& c) { return c.get() == &core; });
    core.parent = nullptr;
}

}  // namespace

namespace detail {

// The widget pointer is read before the core is unlinked and marked gone, and it is disposed last.
// No WM_DESTROY is sent on this path.
void DestroyChildWindow(WindowCore& core) {
    QWidget* widget = core.widget;
    Unlink(core);
    MarkGone(core);
    DisposeWidget(widget);
}

}  // namespace detail

// Reaches Dialog's private core_ and modal_ on behalf of the detail functions.
struct DialogAccess {
    static void Destroy(Dialog& dialog) {
        auto core = dialog.core_;  // keeps the core while its handlers run
        if (!core || !core->Alive()) return;
        // For the main window, teardown mode is switched on before any handler runs, and
        // OnWindowDestroyed is reported only after the widget is disposed.
        const bool isMain =
            Application::Current() && Application::Current()->GetMainWindow() == &dialog;
        if (isMain) SetWindowTeardown(true);
        SendDestroy(*core);
        // If a WM_DESTROY handler already destroyed the window, the rest is skipped so nothing is
        // torn down twice.
        if (!core->Alive()) return;
        // Exits a running modal loop so that DoModal returns from exec instead of waiting on a
        // dead window.
        if (dialog.modal_ && dialog.modal_->loop) dialog.modal_->loop->exit();
        QWidget* widget = core->widget;
        Unlink(*core);
        detail::MarkGone(*core);
        detail::DisposeWidget(widget);
        if (isMain) detail::OnWindowDestroyed(dialog);
    }
    // A window whose building failed: gone without WM_DESTROY.
    static void Discard(Dialog& dialog) {
        // Requires core_ to be set, as it is once Build has bound the widget. The widget is
        // deleted at once rather than going through DisposeWidget.
        auto core = dialog.core_;
        QWidget* widget = core->widget;
        Unlink(*core);
        detail::MarkGone(*core);
        delete widget;
    }
};

namespace detail {
void DestroyDialogWindow(Dialog& dialog) { DialogAccess::Destroy(dialog); }
}  // namespace detail

// A single Modal record lives as long as the Dialog; Build resets its ended and modal fields on
// each successful build.
Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* parent)
    : template_(dialogTemplate), parent_(parent), modal_(std::make_unique<Modal>()) {}

Dialog::~Dialog() {
    if (IsWindow()) DestroyWindow();
    DetachCore();
}

// Fails without a QApplication or while the window exists, so a Dialog has at most one window at a
// time. DS_CHILD with no live parent falls back to a top-level window.
bool Dialog::Build(Window* parent, bool modal) {
    if (!qApp || IsWindow()) return false;
    auto core = std::make_shared<detail::WindowCore>();
    core->type = detail::CoreType::Dialog;
    core->dialog = this;
    core->id = template_.id;
    core->style = template_.style;
    QWidget* parentWidget = (parent && parent->IsWindow()) ? parent->Core()->widget : nullptr;
    const bool child = (template_.style & DS_CHILD) && parentWidget;

    const QFont font = detail::DialogFont(template_.fontFace, template_.fontPointSize);
    // The base units come from the same font the widget is given, so the dialog's DLU sizes and
    // those of its controls match what is drawn.
    baseUnits_ = detail::BaseUnitsOf(font);
    auto* widget = new detail::DialogWidget(core, child ? parentWidget : nullptr);
    if (!child) MakeTopLevel(widget, template_, parentWidget, modal);
    widget->setFont(font);
    widget->setAutoFillBackground(true);
    const Size client = DluToPixels(template_.cx, template_.cy, baseUnits_);
    widget->resize(client.cx, client.cy);
    // A top-level dialog without DS_THICKFRAME is fixed at its template size and cannot be
    // resized.
    if (!child && !(template_.style & DS_THICKFRAME)) widget->setFixedSize(client.cx, client.cy);
    detail::BindWidget(core, widget);
    // BuildControls reads core_, so it must be set first.
    core_ = core;
    // The core is linked before the controls are built; if building fails, Discard unlinks it
    // again.
    if (parent && parent->IsWindow()) {
        core->parent = parent->Core().get();
        core->parent->children.push_back(core);
    }
    if (!BuildControls()) {
        DialogAccess::Discard(*this);
        return false;
    }
    // Centring waits until the controls exist and uses the final size.
    if (!child && (template_.style & DS_CENTER)) CentreOnScreen(widget);
    modal_->ended = false;
    modal_->modal = modal;
    detail::OnWindowCreated(*this);
    return true;
}

// Controls are appended to children in template order, and that order is the tab order the dialog
// manager walks. On the first failure it returns at once and leaves the earlier controls linked;
// Build then discards the whole window.
bool Dialog::BuildControls() {
    for (const ControlTemplate& control : template_.controls) {
        auto controlCore = std::make_shared<detail::WindowCore>();
        controlCore->kind = control.kind;
        controlCore->id = control.id;
        controlCore->style = control.style;
        controlCore->parent = core_.get();
        const Rect pixels = DluToPixels(control.x, control.y, control.cx, control.cy, baseUnits_);
        if (!detail::CreateControlWidget(control, pixels, core_->widget, controlCore)) return false;
        controlCore->defaultObject = DefaultObjectFor(control);
        controlCore->defaultObject->AttachCore(controlCore, false);
        core_->children.push_back(std::move(controlCore));
    }
    return true;
}

// OnInitDialog's result decides whether the first tab stop takes focus. If the handler destroyed
// the window or ended the dialog, nothing is shown.
void Dialog::InitAndShow() {
    detail::DispatchScope scope;
    const bool focusFirst = detail::Guarded<bool>([&] { return OnInitDialog(); }, true);
    if (!IsWindow() || modal_->ended) return;
    QWidget* widget = core_->widget;
    if (template_.style & DS_VISIBLE) {
        widget->show();
        // Only a top-level widget is activated; a DS_CHILD dialog is just shown.
        if (widget->isWindow()) widget->activateWindow();
    }
    if (focusFirst) detail::FocusFirstTabStop(*core_);
}

// Returns -1 when Build fails. result_ starts at IDCANCEL, so a dialog destroyed without EndDialog
// reports IDCANCEL.
int Dialog::DoModal() {
    if (!Build(parent_, true)) return -1;
    result_ = IDCANCEL;
    InitAndShow();
    if (IsWindow() && !modal_->ended) {
        // The loop never runs for an invisible dialog, even when the template lacks DS_VISIBLE.
        if (!core_->widget->isVisible()) core_->widget->show();
        QEventLoop loop;
        modal_->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        modal_->loop = nullptr;
    }
    // The modal window never outlives DoModal; it is destroyed on every path.
    DestroyWindow();
    return result_;
}

bool Dialog::Create(Window* parent) {
    // A null parent keeps the one given to the constructor. Returns false when OnInitDialog
    // destroyed the window.
    if (parent) parent_ = parent;
    if (!Build(parent_, false)) return false;
    InitAndShow();
    return IsWindow();
}

// Inside DoModal's loop this exits the loop; before the loop starts, ended makes DoModal skip it.
// A modeless dialog is only hidden, not destroyed.
void Dialog::EndDialog(int result) {
    result_ = result;
    modal_->ended = true;
    if (modal_->loop) {
        modal_->loop->exit();
    } else if (!modal_->modal && IsWindow()) {
        core_->widget->hide();
    }
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!IsWindow()) return false;
    DataExchange dx(*this, saveAndValidate);
    detail::Guarded([&] { DoDataExchange(dx); });
    return !dx.Failed();
}

void Dialog::GotoDlgCtrl(Window* control) {
    if (control && control->IsWindow()) detail::FocusControl(*control->Core(), Qt::TabFocusReason);
}

// Draws only while the DialogWidget is painting, because CurrentPainter is non-null only then;
// outside a paint this does nothing.
void Dialog::DrawIcon(int x, int y, const Icon& icon) {
    QPainter* painter = detail::DialogWidget::CurrentPainter();
    if (painter && !icon.IsNull()) painter->drawImage(QPoint(x, y), icon.Image()->image);
}

}  // namespace platform::toolkit

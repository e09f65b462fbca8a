// Dialogs on Windows: made by the system's dialog manager from our template
// (system_template.h), their messages routed to the toolkit's objects, run
// modally by a message loop of ours so that pre-translation comes first.
#include "platform/toolkit/win32/window_core.h"

#include "platform/toolkit/application.h"
#include "platform/toolkit/backend.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/combo_box.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/edit.h"
#include "platform/toolkit/static_icon.h"
#include "platform/toolkit/win32/custom_controls.h"
#include "platform/toolkit/win32/icon_image.h"
#include "platform/toolkit/win32/message_loop.h"
#include "platform/toolkit/win32/quit_requests.h"
#include "platform/toolkit/win32/system_template.h"
#include "platform/toolkit/window_thread.h"

namespace platform::toolkit {

namespace sys = win32::sys;

struct Dialog::Modal {
    bool ended = false;
    bool modal = false;
    HWND disabledOwner = nullptr;  // the owner a modal run disabled
};

namespace {

std::unique_ptr<Window> DefaultObjectFor(ControlKind kind) {
    switch (kind) {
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
        default:
            return std::make_unique<Window>();
    }
}

// The core being made, handed from Build to WM_INITDIALOG.
struct Creation {
    std::shared_ptr<detail::WindowCore> core;
};

void SendDestroy(detail::WindowCore& core) {
    detail::Dispatch(core, WM_DESTROY, 0, 0);
    const auto children = core.children;  // a handler may change the list
    for (const auto& child : children)
        if (child->type == detail::CoreType::Dialog && child->Alive()) SendDestroy(*child);
}

void Unlink(detail::WindowCore& core) {
    if (!core.parent) return;
    auto& siblings = core.parent->children;
    std::erase_if(siblings, [&](const auto& c) { return c.get() == &core; });
    core.parent = nullptr;
}

// The dialog manager's own messages (DM_GETDEFID, DM_SETDEFID,
// DM_REPOSITION) sit at the bottom of the private range; the program's
// private messages are above them.
constexpr unsigned kFirstProgramMessage = WM_USER + 16;

bool RoutedToToolkit(unsigned message) {
    return message == sys::WM_COMMAND || message == sys::WM_CLOSE ||
           message == sys::WM_SIZE || message == sys::WM_DEVICECHANGE ||
           (message >= kFirstProgramMessage && message < 0xC000);
}

// The innermost dialog of ours that holds the focus, below `dialog`; null
// when the focus is elsewhere or in `dialog`'s own controls.
HWND ChildDialogWithFocus(HWND dialog) {
    HWND focus = ::GetFocus();
    if (!focus || !::IsChild(dialog, focus)) return nullptr;
    for (HWND w = focus; w && w != dialog; w = ::GetParent(w)) {
        const detail::WindowCore* core = detail::CoreOf(w);
        if (core && core->hwnd == w && core->type == detail::CoreType::Dialog) return w;
    }
    return nullptr;
}

}  // namespace

struct DialogAccess {
    static bool BindControls(Dialog& dialog, HWND hwnd) {
        // The dialog manager makes the controls in template order, which is
        // also the order of the child windows.
        HWND child = ::GetWindow(hwnd, GW_CHILD);
        for (const ControlTemplate& control : dialog.template_.controls) {
            if (!child) return false;
            auto core = std::make_shared<detail::WindowCore>();
            const detail::CustomControlClass* custom =
                control.kind == ControlKind::Custom ? detail::FindCustomControl(control.className)
                                                    : nullptr;
            core->kind = custom ? custom->actsAs : control.kind;
            core->id = control.id;
            core->style = control.style;
            core->parent = dialog.core_.get();
            detail::BindWindow(*core, child);
            core->defaultObject = (custom && custom->makeObject) ? custom->makeObject()
                                                                 : DefaultObjectFor(core->kind);
            core->defaultObject->AttachCore(core, false);
            dialog.core_->children.push_back(std::move(core));
            child = ::GetWindow(child, GW_HWNDNEXT);
        }
        return true;
    }

    static INT_PTR InitDialog(HWND hwnd, const Creation& creation) {
        Dialog& dialog = *creation.core->dialog;
        dialog.core_ = creation.core;
        detail::BindWindow(*creation.core, hwnd);
        RECT units{4, 8, 0, 0};
        ::MapDialogRect(hwnd, &units);
        dialog.baseUnits_ = {units.left, units.top};
        if (!BindControls(dialog, hwnd)) return FALSE;
        detail::OnWindowCreated(dialog);
        // True: the dialog manager gives the focus to the first tab stop.
        return detail::Guarded<bool>([&] { return dialog.OnInitDialog(); }, true) ? TRUE : FALSE;
    }

    // A paint of a dialog whose map has OnPaint: the handler draws between
    // BeginPaint and EndPaint, DrawIcon on the paint's device context.
    static INT_PTR Paint(HWND hwnd, detail::WindowCore& core) {
        const MessageMap* map = core.dialog->GetMessageMap();
        if (!map || !map->FindMessage(sys::WM_PAINT)) return FALSE;
        PAINTSTRUCT paint{};
        HDC previous = std::exchange(g_paintDc, ::BeginPaint(hwnd, &paint));
        detail::Dispatch(core, sys::WM_PAINT, 0, 0);
        ::EndPaint(hwnd, &paint);
        g_paintDc = previous;
        return TRUE;
    }

    static HDC g_paintDc;

    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG)
            return InitDialog(hwnd, *reinterpret_cast<const Creation*>(lParam));
        detail::WindowCore* core = detail::CoreOf(hwnd);
        if (message == sys::WM_PAINT && core && core->hwnd == hwnd && core->dialog)
            return Paint(hwnd, *core);
        if (!core || core->hwnd != hwnd) return FALSE;
        // The system's dialog manager serves the keys of the top-level
        // window; Tab in a child dialog (a panel) walks that dialog's own
        // tab stops, so its next-control step goes to that dialog.
        if (message == WM_NEXTDLGCTL && !LOWORD(lParam)) {
            if (HWND inner = ChildDialogWithFocus(hwnd)) {
                ::SendMessageW(inner, WM_NEXTDLGCTL, wParam, 0);
                return TRUE;
            }
        }
        if (message == detail::ComboClosedMessage()) {
            detail::FinishComboDrop(*core, lParam);
            return TRUE;
        }
        if (message == sys::WM_COMMAND && detail::HoldComboNotice(*core, wParam, lParam))
            return TRUE;
        if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION) {
            if (!IsMainWindow(*core->dialog)) return FALSE;
            ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, win32::AnswerSessionEnd(message, wParam));
            return TRUE;
        }
        if (!RoutedToToolkit(message)) return FALSE;
        const LResult result = detail::Dispatch(*core, message, wParam, lParam);
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        // The dialog's own size and device messages go on to the system too.
        return (message == sys::WM_SIZE || message == sys::WM_DEVICECHANGE) ? FALSE : TRUE;
    }

    static bool IsMainWindow(const Dialog& dialog) {
        return Application::Current() && Application::Current()->GetMainWindow() == &dialog;
    }

    static void Destroy(Dialog& dialog) {
        auto core = dialog.core_;  // keeps the core while its handlers run
        if (!core || !core->Alive()) return;
        const bool isMain = IsMainWindow(dialog);
        if (isMain) SetWindowTeardown(true);
        SendDestroy(*core);
        if (!core->Alive()) return;
        dialog.modal_->ended = true;
        HWND hwnd = core->hwnd;
        Unlink(*core);
        detail::MarkGone(*core);
        ReleaseOwner(dialog);
        ::DestroyWindow(hwnd);
        if (isMain) detail::OnWindowDestroyed(dialog);
    }

    static void ReleaseOwner(Dialog& dialog) {
        // The owner is enabled again before the dialog goes, so that the
        // system gives it the activation back.
        if (HWND owner = std::exchange(dialog.modal_->disabledOwner, nullptr))
            ::EnableWindow(owner, TRUE);
    }
};

HDC DialogAccess::g_paintDc = nullptr;

namespace detail {

void DestroyDialogWindow(Dialog& dialog) { DialogAccess::Destroy(dialog); }

void DestroyChildWindow(WindowCore& core) {
    HWND hwnd = core.hwnd;
    Unlink(core);
    MarkGone(core);
    ::DestroyWindow(hwnd);
}

}  // namespace detail

Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* parent)
    : template_(dialogTemplate), parent_(parent), modal_(std::make_unique<Modal>()) {}

Dialog::~Dialog() {
    if (IsWindow()) DestroyWindow();
    DetachCore();
}

bool Dialog::Build(Window* parent, bool modal) {
    if (IsWindow()) return false;
    auto core = std::make_shared<detail::WindowCore>();
    core->type = detail::CoreType::Dialog;
    core->dialog = this;
    core->id = template_.id;
    core->style = template_.style;
    HWND parentHwnd = (parent && parent->IsWindow()) ? parent->Core()->hwnd : nullptr;
    if (parentHwnd) {
        core->parent = parent->Core().get();
        core->parent->children.push_back(core);
    }
    modal_->ended = false;
    modal_->modal = modal;
    // Shown by us after the owner is disabled, not by the dialog manager.
    DialogTemplate shape = template_;
    if (modal) shape.style &= ~DS_VISIBLE;
    const win32::SystemTemplate bytes = win32::MakeSystemTemplate(shape);
    Creation creation{core};
    HWND hwnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                             static_cast<LPCDLGTEMPLATEW>(bytes.Data()),
                                             parentHwnd, &DialogAccess::Proc,
                                             reinterpret_cast<LPARAM>(&creation));
    if (!hwnd || !core->Alive()) {
        Unlink(*core);
        detail::MarkGone(*core);
        if (hwnd) ::DestroyWindow(hwnd);
        core_.reset();
        return false;
    }
    return true;
}

int Dialog::DoModal() {
    result_ = IDCANCEL;
    if (!Build(parent_, true)) return -1;
    HWND hwnd = core_->hwnd;
    HWND owner = ::GetWindow(hwnd, GW_OWNER);
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        modal_->disabledOwner = owner;
    }
    if (!modal_->ended) ::ShowWindow(hwnd, SW_SHOW);
    win32::RunMessageLoop([this] { return !IsWindow() || modal_->ended; });
    DialogAccess::ReleaseOwner(*this);
    DestroyWindow();
    return result_;
}

bool Dialog::Create(Window* parent) {
    if (parent) parent_ = parent;
    return Build(parent_, false) && IsWindow();
}

void Dialog::EndDialog(int result) {
    result_ = result;
    modal_->ended = true;
    // A modal run ends when its loop looks next; a modeless dialog hides.
    if (!modal_->modal && IsWindow()) ::ShowWindow(core_->hwnd, SW_HIDE);
    if (modal_->modal) ::PostMessageW(nullptr, WM_NULL, 0, 0);
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!IsWindow()) return false;
    DataExchange dx(*this, saveAndValidate);
    detail::Guarded<int>(
        [&] {
            DoDataExchange(dx);
            return 0;
        },
        0);
    return !dx.Failed();
}

void Dialog::GotoDlgCtrl(Window* control) {
    if (control && control->IsWindow() && IsWindow())
        ::SendMessageW(core_->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->Core()->hwnd),
                       TRUE);
}

void Dialog::DrawIcon(int x, int y, const Icon& icon) {
    if (DialogAccess::g_paintDc && !icon.IsNull())
        ::DrawIconEx(DialogAccess::g_paintDc, x, y, icon.Image()->icon, icon.Width(),
                     icon.Height(), 0, nullptr, DI_NORMAL);
}

}  // namespace platform::toolkit

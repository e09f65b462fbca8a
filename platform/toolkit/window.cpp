/*
 * A Window reaches its window only through a shared core. AttachCore and DetachCore keep the
 * core's attached pointer naming at most one member object, and Object() on the identity picks the
 * object that stands for a core. The dialog-item helpers find a direct child in the core's
 * children list and forward to that child's own text or check calls, so GetDlgItemInt is ParseInt
 * applied to GetWindowText. Rectangle mapping and MoveWindow reduce to point mapping and
 * SetWindowPos, and PostMessage goes through the thread-safe WindowHandle.
 */
#include "platform/toolkit/window.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/window_identity.h"

// The parts of a window that rest on its other calls alone: its identity
// (the core it stands for, its id, parent and children), dialog items by id,
// numbers in their texts, moves and mapped rectangles, posting.

namespace platform::toolkit {

namespace detail {

WindowIdentity::WindowIdentity() = default;
WindowIdentity::~WindowIdentity() = default;

// An attached member wins over the dialog object, which wins over the default object. A control
// with a DDX_Control member therefore yields its default object again only after attached is
// cleared.
Window* WindowIdentity::Object() const {
    if (attached) return attached;
    if (dialog) return dialog;
    return defaultObject.get();
}

}  // namespace detail

// --- identity

Window::~Window() { DetachCore(); }

void Window::AttachCore(std::shared_ptr<detail::WindowCore> core, bool asMember) {
    // Detaching first means an earlier core no longer names this object as attached. Dialog cores
    // never take an attached member, because their dialog pointer already stands for them.
    DetachCore();
    core_ = std::move(core);
    if (!core_) return;
    detail::WindowIdentity& identity = detail::IdentityOf(*core_);
    if (asMember && identity.type != detail::CoreType::Dialog) identity.attached = this;
}

void Window::DetachCore() {
    // Attached is cleared only when it still names this object, so detaching an object that
    // another member has replaced leaves the replacement in place.
    if (core_ && detail::IdentityOf(*core_).attached == this)
        detail::IdentityOf(*core_).attached = nullptr;
    core_.reset();
}

// Gives 0 only when there is no core. A gone core still reports its id.
int Window::GetDlgCtrlID() const { return core_ ? detail::IdentityOf(*core_).id : 0; }

Window* Window::GetParent() const {
    // A gone window gives no parent, even though its core still records one.
    if (!IsWindow()) return nullptr;
    detail::WindowCore* parent = detail::IdentityOf(*core_).parent;
    return parent ? detail::IdentityOf(*parent).Object() : nullptr;
}

Window* Window::GetDlgItem(int id) const {
    if (!IsWindow()) return nullptr;
    for (const auto& child : detail::IdentityOf(*core_).children) {
        const detail::WindowIdentity& identity = detail::IdentityOf(*child);
        Window* object = identity.Object();
        // Children whose object is missing or gone are skipped, so a later child sharing the id
        // can still be returned.
        if (identity.id == id && object && object->IsWindow()) return object;
    }
    return nullptr;
}

namespace {

// Blanks around the number and one leading '+' are taken; anything else,
// or a value out of range, is no number.
std::optional<int> ParseInt(const std::string& text, bool isSigned) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    // "  +42 " trims to "+42", then the plus is dropped and from_chars reads 42. When unsigned, a
    // leading '-' is refused outright.
    if (begin < end && text[begin] == '+') ++begin;
    if (!isSigned && begin < end && text[begin] == '-') return std::nullopt;
    long long value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    auto [ptr, error] = std::from_chars(first, last, value);
    // first == last rejects text that is empty after trimming, and ptr != last rejects trailing
    // characters such as "12a".
    if (error != std::errc() || ptr != last || first == last) return std::nullopt;
    if (isSigned && (value < INT32_MIN || value > INT32_MAX)) return std::nullopt;
    if (!isSigned && value > UINT32_MAX) return std::nullopt;
    // An unsigned read of "4294967295" passes the UINT32_MAX check and returns -1 through the
    // uint32 cast. SetDlgItemInt's unsigned branch writes -1 back as "4294967295".
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

// A rectangle maps corner by corner.
template <class MapPoint>
void MapCorners(Rect* rect, MapPoint map) {
    Point topLeft = rect->TopLeft(), bottomRight = rect->BottomRight();
    map(&topLeft);
    map(&bottomRight);
    *rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

}  // namespace

std::string Window::GetDlgItemText(int id) const {
    Window* item = GetDlgItem(id);
    return item ? item->GetWindowText() : std::string();
}

void Window::SetDlgItemText(int id, const std::string& text) {
    if (Window* item = GetDlgItem(id)) item->SetWindowText(text);
}

int Window::GetDlgItemInt(int id, bool* translated, bool isSigned) const {
    Window* item = GetDlgItem(id);
    const std::optional<int> value =
        item ? ParseInt(item->GetWindowText(), isSigned) : std::nullopt;
    // *translated is set to false too when no item has the id.
    if (translated) *translated = value.has_value();
    return value.value_or(0);
}

void Window::SetDlgItemInt(int id, int value, bool isSigned) {
    SetDlgItemText(
        id, isSigned ? std::to_string(value) : std::to_string(static_cast<std::uint32_t>(value)));
}

void Window::MoveWindow(int x, int y, int width, int height, bool repaint) {
    // SWP_NOZORDER keeps the stacking order, which makes the null insertAfter irrelevant.
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

void Window::MoveWindow(const Rect& rect, bool repaint) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

void Window::ScreenToClient(Rect* rect) const {
    MapCorners(rect, [this](Point* p) { ScreenToClient(p); });
}

void Window::ClientToScreen(Rect* rect) const {
    MapCorners(rect, [this](Point* p) { ClientToScreen(p); });
}

void Window::CheckDlgButton(int id, int checkState) {
    // A child that is not a Button, or no child with the id, makes this do nothing.
    if (auto* box = dynamic_cast<Button*>(GetDlgItem(id))) box->SetCheck(checkState);
}

int Window::IsDlgButtonChecked(int id) const {
    const auto* box = dynamic_cast<const Button*>(GetDlgItem(id));
    return box ? box->GetCheck() : 0;
}

bool Window::PostMessage(unsigned message, WParam wParam, LParam lParam) {
    // Goes through the handle, so a gone window returns false and nothing is queued.
    return GetSafeHwnd().PostMessage(message, wParam, lParam);
}

bool Window::PreTranslateMessage(const Msg&) { return false; }

LResult Window::WindowProc(unsigned, WParam, LParam) { return 0; }

}  // namespace platform::toolkit

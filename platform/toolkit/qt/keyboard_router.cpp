/*
 * An application-wide event filter turns each Qt key event aimed at the focus widget of a toolkit
 * dialog into the classic key-down, key-up and character messages. Each message is offered first
 * to the focused control's attached object, then to every enclosing dialog, and a consumed message
 * swallows the Qt event. While an event is routed, its pointer sits in g_routedEvent so
 * RoutedModifiers reports that event's modifiers. kKeys maps Qt keys and virtual keys both ways
 * for keys outside the letter, digit and F-key ranges.
 */
#include "platform/toolkit/qt/keyboard_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/toolkit/dialog.h"
#include "platform/toolkit/qt/dialog_manager.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"

namespace platform::toolkit::detail {

namespace {

struct KeyMapping {
    int qtKey;
    unsigned vk;
};

// Both lookups scan in order and take the first match, so VK_TAB maps back to Key_Tab (not
// Key_Backtab) and VK_RETURN back to Key_Return (not Key_Enter).
constexpr KeyMapping kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Menu, VK_APPS},
};

class KeyboardRouter;
KeyboardRouter* g_router = nullptr;
// Non-null only while eventFilter is routing; it is saved and restored around each routing, so a
// nested routing (a handler that runs its own event loop) reports its own event and the outer one
// is back afterwards.
const QKeyEvent* g_routedEvent = nullptr;

// The character bytes the key makes, as the classic character messages:
// Ctrl+letter its control code, Enter 13 (Ctrl+Enter 10), else the code
// page 936 bytes of the typed text.
std::string CharactersOf(const QKeyEvent& key) {
    const bool ctrl = key.modifiers() & Qt::ControlModifier;
    const int k = key.key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return std::string(1, ctrl ? '\n' : '\r');
    if (k == Qt::Key_Escape) return "\x1B";
    if (k == Qt::Key_Backspace) return "\b";
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab) return ctrl ? "" : "\t";
    // Ctrl without Alt: Key_A gives byte 1 and Key_Z byte 26; every other Ctrl key makes no
    // character. Ctrl+Alt falls through to the Alt test below and also makes none.
    if (ctrl && !(key.modifiers() & Qt::AltModifier)) {
        if (k >= Qt::Key_A && k <= Qt::Key_Z)
            return std::string(1, static_cast<char>(k - Qt::Key_A + 1));
        return {};
    }
    if (key.modifiers() & Qt::AltModifier) return {};
    return ToCp936(key.text());
}

// Offers msg to the focused control's attached object, then to each dialog
// from the innermost out. True when one consumed it.
bool Offer(WindowCore& focused, unsigned message, WParam wParam, LParam lParam) {
    Msg msg{focused.Object(), message, wParam, lParam};
    // A dialog's own core is skipped here because the loop below offers the message to it.
    if (focused.type != CoreType::Dialog && focused.attached) {
        if (Guarded<bool>([&] { return focused.attached->PreTranslateMessage(msg); }, false))
            return true;
    }
    for (WindowCore* c = &focused; c; c = c->parent) {
        if (c->type != CoreType::Dialog || !c->dialog) continue;
        Dialog* dialog = c->dialog;
        if (Guarded<bool>([&] { return dialog->PreTranslateMessage(msg); }, false)) return true;
        // Stops once a handler has destroyed the focused window and reports the message as
        // consumed, so nothing further touches it or its parents.
        if (!focused.Alive()) return true;  // a handler destroyed the window
    }
    return false;
}

bool RouteKeyDown(WindowCore& focused, const QKeyEvent& key) {
    const bool alt = key.modifiers() & Qt::AltModifier;
    const unsigned vk = VirtualKeyOf(key.key());
    // The low part is a repeat count of 1; bit 30 is set only for auto-repeated presses.
    const LParam lParam = key.isAutoRepeat() ? (LParam{1} << 30) | 1 : 1;
    // Alt turns the message into the system variant. A key with no virtual key skips the key-down
    // message but can still make characters below.
    if (vk != 0 && Offer(focused, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam)) return true;
    if (!focused.Alive()) return true;
    // The dialog's own key handling runs only when no handler consumed the key-down message, and
    // before any character message is made.
    if (WindowCore* dialog = focused.OwningDialog()) {
        if (HandleDialogKey(*dialog, &focused, key)) return true;
    }
    // Each byte is its own WM_CHAR, so a double-byte code page 936 character arrives as two
    // messages, lead byte first.
    for (char byte : CharactersOf(key)) {
        if (Offer(focused, WM_CHAR, static_cast<unsigned char>(byte), lParam)) return true;
        if (!focused.Alive()) return true;
    }
    return false;
}

bool RouteKeyUp(WindowCore& focused, const QKeyEvent& key) {
    const unsigned vk = VirtualKeyOf(key.key());
    // A key with no virtual key is not routed; false leaves the event to Qt.
    if (vk == 0) return false;
    const bool alt = key.modifiers() & Qt::AltModifier;
    // Key-up sets bits 30 and 31 of lParam with a count of 1.
    return Offer(focused, alt ? WM_SYSKEYUP : WM_KEYUP, vk, LParam{3} << 30 | 1);
}

class KeyboardRouter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the focus widget's pass counts; the later passes of an ignored event through its
        // parents would otherwise repeat the messages.
        if (!widget || widget != FocusedWidget()) return false;
        auto focused = SharedCoreOf(widget);
        // Widgets that are not toolkit cores, dead cores and cores outside any toolkit dialog are
        // left to Qt.
        if (!focused || !focused->Alive() || !focused->OwningDialog()) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        DispatchScope scope;
        // Saves the event being routed by an outer call, if any, so it can be put back after this
        // one.
        const QKeyEvent* outer = std::exchange(g_routedEvent, key);
        const bool consumed =
            type == QEvent::KeyPress ? RouteKeyDown(*focused, *key) : RouteKeyUp(*focused, *key);
        g_routedEvent = outer;
        return consumed;
    }
};

}  // namespace

void InstallKeyboardRouter() {
    // A second call does nothing, and without a QApplication no filter is installed.
    if (g_router || !qApp) return;
    g_router = new KeyboardRouter;
    qApp->installEventFilter(g_router);
}

void RemoveKeyboardRouter() {
    if (!g_router) return;
    if (qApp) qApp->removeEventFilter(g_router);
    delete g_router;
    g_router = nullptr;
}

bool RoutedModifiers(Qt::KeyboardModifiers* modifiers) {
    if (!g_routedEvent) return false;
    *modifiers = g_routedEvent->modifiers();
    return true;
}

unsigned VirtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<unsigned>(qtKey);  // Qt's codes are the ASCII letters and digits
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return VK_F1 + static_cast<unsigned>(qtKey - Qt::Key_F1);
    for (const KeyMapping& m : kKeys)
        if (m.qtKey == qtKey) return m.vk;
    return 0;
}

int QtKeyOf(unsigned vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<int>(vk);
    // Inverse of the range above: VK_F1 + 11 gives Key_F12.
    if (vk >= VK_F1 && vk < VK_F1 + 12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
    for (const KeyMapping& m : kKeys)
        if (m.vk == vk) return m.qtKey;
    return 0;
}

}  // namespace platform::toolkit::detail

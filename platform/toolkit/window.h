// Window: a handle-like object over one window (a dialog or a control).
//
// A Window object refers to a window made by the toolkit; it does not own
// it. Dialogs own their controls; each control has a typed default object
// (Button, ComboBox, Edit, StaticIcon or plain Window) that GetDlgItem
// returns, unless a member object has been attached to it (DDX_Control),
// which GetDlgItem then returns instead. An object whose window is gone, or
// that was never attached, answers every call harmlessly (empty text, 0,
// false) and IsWindow() is false.
//
// Texts are code page 936. Coordinates are pixels: a control's position is
// in its parent's client coordinates, a top-level window's on the screen.
//
// Threads: everything here runs on the window thread, except GetSafeHwnd()
// and the WindowHandle it gives, which other threads may use to post.
// A worker reaches controls through RunOnWindowThread (window_thread.h).
#pragma once

#include <memory>
#include <string>

#include "platform/toolkit/geometry.h"
#include "platform/toolkit/icon.h"
#include "platform/toolkit/messages.h"
#include "platform/toolkit/window_handle.h"

namespace platform::toolkit {

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // --- identity
    bool IsWindow() const;
    WindowHandle GetSafeHwnd() const { return WindowHandle(core_); }
    int GetDlgCtrlID() const;
    Window* GetParent() const;
    // A direct child with the given control id (the first one when several
    // share it), or nullptr.
    Window* GetDlgItem(int id) const;

    // --- text
    std::string GetWindowText() const;
    int GetWindowTextLength() const;  // in bytes of code page 936
    void SetWindowText(const std::string& text);
    std::string GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    // Leading and trailing blanks, an optional sign and decimal digits; any
    // other text, or a value outside the int range, reads 0 with
    // *translated false.
    int GetDlgItemInt(int id, bool* translated = nullptr, bool isSigned = true) const;
    void SetDlgItemInt(int id, int value, bool isSigned = true);
    // The check mark of the child button with the id (no BN_CLICKED); 0 for
    // no such button.
    void CheckDlgButton(int id, int checkState);
    int IsDlgButtonChecked(int id) const;

    // --- state and placement
    // Returns true when the window was disabled before.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    // Returns true when the window was visible before.
    bool ShowWindow(int command);
    bool IsWindowVisible() const;
    bool IsIconic() const;
    // insertAfter is accepted for the classic signature; the stacking order
    // (and with it the tab order) never changes.
    bool SetWindowPos(const Window* insertAfter, int x, int y, int cx, int cy, unsigned flags);
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const Rect& rect, bool repaint = true);
    Rect GetClientRect() const;
    void GetClientRect(Rect* rect) const { *rect = GetClientRect(); }
    Rect GetWindowRect() const;  // screen coordinates
    void GetWindowRect(Rect* rect) const { *rect = GetWindowRect(); }
    void ScreenToClient(Point* point) const;
    void ScreenToClient(Rect* rect) const;
    void ClientToScreen(Point* point) const;
    void ClientToScreen(Rect* rect) const;
    void Invalidate(bool erase = true);
    // Paints what is invalid now, before returning (a window thread about to
    // block shows its latest state first).
    void UpdateWindow();
    void InvalidateRect(const Rect* rect, bool erase = true);  // nullptr: all
    void SetIcon(const Icon& icon, bool bigIcon);

    // --- focus
    // Gives this window the keyboard focus; returns the window that had it.
    Window* SetFocus();
    static Window* GetFocus();

    // --- messages
    bool PostMessage(unsigned message, WParam wParam = 0, LParam lParam = 0);
    // Dispatches at once through this window's message handling.
    LResult SendMessage(unsigned message, WParam wParam = 0, LParam lParam = 0);

    // Key and character messages bound for this window are offered here
    // first, then to its dialogs from the innermost out; true consumes.
    virtual bool PreTranslateMessage(const Msg& msg);

    bool DestroyWindow();

    // --- for the toolkit
    const std::shared_ptr<detail::WindowCore>& Core() const { return core_; }
    // asMember: this object becomes the one GetDlgItem gives and takes part
    // in pre-translation (DDX_Control); otherwise it is a default object.
    void AttachCore(std::shared_ptr<detail::WindowCore> core, bool asMember = true);
    void DetachCore();
    // Handles a message sent or posted to this window: a dialog runs its
    // message map; other windows do nothing.
    virtual LResult WindowProc(unsigned message, WParam wParam, LParam lParam);

protected:
    std::shared_ptr<detail::WindowCore> core_;
};

}  // namespace platform::toolkit

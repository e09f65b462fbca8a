// The system's dialog manager makes our templates: each control of the
// system's own class, style, id, caption and place; the dialog with its font,
// size and styles. Run under Wine with a display.
#include "platform/toolkit/win32/windows_toolkit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/toolkit/win32/system_template.h"
#include "resources/extend_template.h"
#include "resources/terminal_template.h"

namespace {

using namespace platform::toolkit;
using platform::toolkit::win32::MakeSystemTemplate;
namespace sys = platform::toolkit::win32::sys;

// Returns TRUE only for WM_INITDIALOG, which lets the dialog manager set the default focus, and
// FALSE for every other message, so all handling falls to default dialog processing; the tests
// only read window state afterwards.
INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A stand-in for a control class of the program's own: any registered class
// will do for the dialog manager.
void RegisterStandIn(const char* className) {
    // The class name is widened with the same wideFromCp936 the tests use for captions, so the
    // registered name is compared in the same form the template carries.
    const std::wstring name = platform::win32::wideFromCp936(className);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name.c_str();
    // A second registration of a name fails and leaves the first in place, so a class named by
    // several controls, or by both templates, ends up registered once.
    RegisterClassW(&wc);
}

std::wstring ClassOf(HWND window) {
    // Zero-filled buffers give an empty string when the call fails; longer names are cut at 63
    // characters, and longer texts at 255.
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The dialog, made (hidden) from the template; destroyed with the guard.
struct MadeDialog {
    // The template is taken by value, so clearing DS_VISIBLE changes only this copy. The dialog is
    // made hidden, but its controls still exist and report their styles. The bytes stay alive
    // across CreateDialogIndirectParamW, which reads them during the call. A failed creation
    // leaves hwnd null, for the caller to assert on.
    explicit MadeDialog(DialogTemplate t) {
        t.style &= ~DS_VISIBLE;
        const auto bytes = MakeSystemTemplate(t);
        hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                          static_cast<LPCDLGTEMPLATEW>(bytes.Data()), nullptr,
                                          QuietProc, 0);
    }
    // Only a window that was really made is destroyed; its child windows go with it.
    ~MadeDialog() {
        if (hwnd) DestroyWindow(hwnd);
    }
    HWND hwnd = nullptr;
};

// The place follows from the id, so controls in one dialog never share a spot: id 100 gives x 104,
// y 206; id 5 gives x 9, y 16. Every control is 50 by 12 dialog units.
ControlTemplate Control(ControlKind kind, int id, std::string caption, std::uint32_t style) {
    ControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.caption = std::move(caption);
    c.x = 4 + id;
    c.y = 6 + 2 * id;
    c.cx = 50;
    c.cy = 12;
    c.style = style;
    return c;
}

TEST(SystemTemplate, EachKindIsTheSystemsControlWithItsStyles) {
    struct Case {
        ControlKind kind;
        std::uint32_t style;
        const wchar_t* className;
        DWORD kindMask;     // the bits that tell the kind
        DWORD kindBits;
        DWORD extraBits;    // further system bits that must be set
    };
    // The masks isolate the type field: the low four bits (0x0F) for buttons, five (0x1F) for
    // statics and two (0x03) for combo boxes. The Edit rows use ES_MULTILINE as the mask, so a
    // plain edit must have it clear (0) and a multi-line edit must have it set.
    const Case cases[] = {
        {ControlKind::GroupBox, WS_VISIBLE, L"Button", 0x0F, BS_GROUPBOX, 0},
        {ControlKind::StaticText, WS_VISIBLE | SS_CENTER | SS_NOTIFY, L"Static", 0x1F,
         sys::SS_CENTER, sys::SS_NOTIFY},
        {ControlKind::StaticIcon, WS_VISIBLE | SS_REALSIZEIMAGE, L"Static", 0x1F, SS_ICON,
         sys::SS_REALSIZEIMAGE},
        {ControlKind::PushButton, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, L"Button", 0x0F,
         sys::BS_DEFPUSHBUTTON, sys::WS_TABSTOP},
        {ControlKind::PushButton, WS_VISIBLE | BS_CENTER | BS_VCENTER, L"Button", 0x0F,
         BS_PUSHBUTTON, sys::BS_CENTER | sys::BS_VCENTER},
        {ControlKind::AutoCheckBox, WS_VISIBLE | WS_GROUP, L"Button", 0x0F, BS_AUTOCHECKBOX,
         sys::WS_GROUP},
        // (the box hands WS_VSCROLL on to its list)
        {ControlKind::DropDownList, WS_VISIBLE | WS_VSCROLL | CBS_NOINTEGRALHEIGHT,
         L"ComboBox", 0x03, CBS_DROPDOWNLIST, sys::CBS_NOINTEGRALHEIGHT},
        {ControlKind::Edit, WS_VISIBLE | ES_NUMBER | ES_AUTOHSCROLL, L"Edit", ES_MULTILINE, 0,
         sys::ES_NUMBER | sys::ES_AUTOHSCROLL},
        {ControlKind::MultiLineEdit, WS_VISIBLE | ES_WANTRETURN | ES_READONLY | WS_DISABLED,
         L"Edit", ES_MULTILINE, ES_MULTILINE,
         sys::ES_WANTRETURN | sys::ES_READONLY | sys::WS_DISABLED},
    };
    DialogTemplate t;
    t.cx = 200;
    t.cy = 200;
    int id = 100;
    // Ids run from 100 upward in case order, so the second loop finds case i at id 100 + i.
    for (const Case& c : cases) t.controls.push_back(Control(c.kind, id++, "", c.style));
    MadeDialog dialog(t);
    ASSERT_NE(dialog.hwnd, nullptr) << GetLastError();
    // Reset so the checking pass walks the ids in the same order as the building pass.
    id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        HWND control = GetDlgItem(dialog.hwnd, id++);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(ClassOf(control), c.className);
        // GetWindowLongPtrW returns a LONG_PTR; the cast keeps the 32 style bits for masking.
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
        // An equality under the mask, not a bit test, because type values overlap. BS_AUTOCHECKBOX
        // in the low nibble must be exact; a push button whose nibble merely contains some of its
        // bits would fail.
        EXPECT_EQ(style & c.kindMask, c.kindBits);
        // All extra bits must be present; a case with no extra bits, such as the group box, passes
        // this line trivially.
        EXPECT_EQ(style & c.extraBits, c.extraBits);
        // No case asks for WS_CHILD, so it must come from building the template or creating the
        // dialog.
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_TRUE(style & sys::WS_VISIBLE);
    }
}

TEST(SystemTemplate, ControlsSitWhereTheirDialogUnitsSayWithTheirCaptions) {
    DialogTemplate t;
    t.cx = 220;
    t.cy = 120;
    t.caption = "串口设置";
    t.controls = {Control(ControlKind::PushButton, 5, "打开串口", WS_VISIBLE),
                  Control(ControlKind::AutoCheckBox, 9, "自动换行", WS_VISIBLE),
                  Control(ControlKind::StaticText, 30, "波特率", WS_VISIBLE),
                  Control(ControlKind::Edit, 41, "abc", WS_VISIBLE | WS_BORDER)};
    // Moving the first button to x 170 with width 44 puts its right edge at 214 dialog units,
    // inside the 220-unit-wide dialog.
    t.controls[0].x = 170;
    t.controls[0].cx = 44;
    MadeDialog dialog(t);
    ASSERT_NE(dialog.hwnd, nullptr);
    EXPECT_EQ(TextOf(dialog.hwnd), L"串口设置");
    RECT client{};
    GetClientRect(dialog.hwnd, &client);
    // With 0,0 as the origin, MapDialogRect turns cx and cy into the pixel width and height for
    // the dialog's own font. These are compared with the client rectangle, since the template's
    // size describes the client area.
    RECT size{0, 0, t.cx, t.cy};
    MapDialogRect(dialog.hwnd, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    for (const ControlTemplate& c : t.controls) {
        SCOPED_TRACE(c.id);
        HWND control = GetDlgItem(dialog.hwnd, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TextOf(control), platform::win32::wideFromCp936(c.caption));
        // Position and size convert each on its own, as in DluToPixels.
        RECT want{c.x, c.y, c.cx, c.cy};
        // With cx and cy in the right and bottom fields, the result holds the pixel width and
        // height directly. They are compared with the control's measured width and height below.
        MapDialogRect(dialog.hwnd, &want);
        RECT got{};
        GetWindowRect(control, &got);
        // The RECT's left/top and right/bottom pairs form two POINTs, so this converts both screen
        // corners into the dialog's client coordinates.
        MapWindowPoints(nullptr, dialog.hwnd, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right - got.left, want.right);
        EXPECT_EQ(got.bottom - got.top, want.bottom);
    }
}

TEST(SystemTemplate, TheDialogHasTheTemplatesFontAndStyles) {
    DialogTemplate t;
    t.cx = 100;
    t.cy = 50;
    t.style = DS_CAPTION | DS_SYSMENU | DS_THICKFRAME | DS_MINIMIZEBOX | DS_EX_APPWINDOW;
    MadeDialog dialog(t);
    ASSERT_NE(dialog.hwnd, nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(dialog.hwnd, GWL_STYLE));
    // WS_CAPTION is two bits, border and dialog frame, so it is compared whole; a plain bit test
    // would pass with only one of them.
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    // No maximize box was asked for, so none may be added. The dialog is also top level, since
    // DS_CHILD was not set.
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_TRUE(GetWindowLongPtrW(dialog.hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    // WM_GETFONT returns the font the dialog manager created from the template's font entry.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog.hwnd, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logFont{};
    ASSERT_NE(GetObjectW(font, sizeof logFont, &logFont), 0);
    EXPECT_STREQ(logFont.lfFaceName, L"宋体");
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The expected height is a 9-point font given as a negative character height: at 96 dpi it is
    // -12, at 120 dpi -15.
    EXPECT_EQ(logFont.lfHeight, -MulDiv(9, dpi, 72));
}

TEST(SystemTemplate, AChildDialogLivesInsideItsParent) {
    DialogTemplate outer;
    outer.cx = 200;
    outer.cy = 100;
    MadeDialog parent(outer);
    ASSERT_NE(parent.hwnd, nullptr);
    DialogTemplate inner;
    inner.cx = 80;
    inner.cy = 40;
    inner.style = DS_CHILD;
    inner.controls = {Control(ControlKind::Edit, 7, "", WS_VISIBLE | WS_TABSTOP)};
    // The child is made without the guard. DestroyWindow on the parent, run by its guard, destroys
    // it too.
    const auto bytes = MakeSystemTemplate(inner);
    HWND child = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                            static_cast<LPCDLGTEMPLATEW>(bytes.Data()),
                                            parent.hwnd, QuietProc, 0);
    ASSERT_NE(child, nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    EXPECT_TRUE(style & WS_CHILD);
    // DS_CONTROL marks a dialog that sits inside another, like a control, as well as being a
    // child.
    EXPECT_TRUE(style & DS_CONTROL);
    EXPECT_EQ(GetParent(child), parent.hwnd);
    EXPECT_NE(GetDlgItem(child, 7), nullptr);
}

// The program's own two dialogs are made whole: every control there, the
// panel as a child of the terminal window.
TEST(SystemTemplate, TheProgramsDialogsAreMadeWhole) {
    // Every Custom class of both templates is registered before anything is created, because the
    // dialog manager fails the whole dialog when a control's class does not exist.
    for (const DialogTemplate* t : {&TerminalTemplate(), &ExtendTemplate()})
        for (const ControlTemplate& c : t->controls)
            if (c.kind == ControlKind::Custom) RegisterStandIn(c.className.c_str());
    // MadeDialog copies the template, so clearing the visible flag leaves the program's shared
    // TerminalTemplate untouched.
    MadeDialog terminal(TerminalTemplate());
    ASSERT_NE(terminal.hwnd, nullptr) << GetLastError();
    const auto panelBytes = MakeSystemTemplate(ExtendTemplate());
    HWND panel = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                            static_cast<LPCDLGTEMPLATEW>(panelBytes.Data()),
                                            terminal.hwnd, QuietProc, 0);
    ASSERT_NE(panel, nullptr) << GetLastError();
    // Each template is paired with the window built from it, so one loop checks both dialogs.
    const std::pair<const DialogTemplate*, HWND> made[] = {{&TerminalTemplate(), terminal.hwnd},
                                                           {&ExtendTemplate(), panel}};
    for (const auto& [t, hwnd] : made) {
        SCOPED_TRACE(t->id);
        for (const ControlTemplate& c : t->controls) {
            if (c.id < 0) continue;  // unnamed statics share an id
            SCOPED_TRACE(c.id);
            HWND control = GetDlgItem(hwnd, c.id);
            ASSERT_NE(control, nullptr);
            // These two kinds are left out of the caption check; every other control with an id
            // must show its template caption.
            if (c.kind != ControlKind::DropDownList && c.kind != ControlKind::StaticIcon) {
                EXPECT_EQ(TextOf(control), platform::win32::wideFromCp936(c.caption));
            }
        }
    }
}

}  // namespace

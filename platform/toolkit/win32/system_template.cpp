/*
 * Builds an extended dialog template in memory, one 16-bit unit at a time. MakeSystemTemplate
 * writes the header and font block, then one item per control in the order of dialog.controls.
 * Each item gets its class from WriteClass and its style from SystemControlStyle, which ORs
 * CommonStyle with KindStyle's per-kind mapping. Each of our style bits is tested one by one, so
 * only the bits listed are carried over. TemplateWriter collects the units, and Finish packs them
 * into 32-bit words.
 */
#include "platform/toolkit/win32/windows_toolkit.h"

#include <cstring>
#include <string>

#include "platform/toolkit/win32/system_template.h"

namespace platform::toolkit::win32 {

namespace {

// The predefined classes of the dialog manager, by atom.
constexpr std::uint16_t kButtonAtom = 0x0080;
constexpr std::uint16_t kEditAtom = 0x0081;
constexpr std::uint16_t kStaticAtom = 0x0082;
constexpr std::uint16_t kComboBoxAtom = 0x0085;

// Appends 16-bit units and pads to a DWORD boundary where the format asks.
class TemplateWriter {
public:
    // bytes_ holds 16-bit units, not bytes.
    void Word(std::uint16_t value) { bytes_.push_back(value); }
    // Low half first, as the template stores a DWORD.
    void Dword(std::uint32_t value) {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    // Negative values keep their two's complement form, e.g. -5 becomes 0xFFFB.
    void Short(int value) { Word(static_cast<std::uint16_t>(static_cast<std::int16_t>(value))); }
    // Writes the text as UTF-16 with a terminating zero. An empty string is a single 0 unit, which
    // the format reads as no text.
    void Text(const std::string& cp936) {
        for (wchar_t c : platform::win32::wideFromCp936(cp936))
            Word(static_cast<std::uint16_t>(c));
        Word(0);
    }
    // 0xFFFF marks that an ordinal, not a name, follows.
    void Atom(std::uint16_t atom) {
        Word(0xFFFF);
        Word(atom);
    }
    // Each unit is two bytes, so an odd count means the offset is not a multiple of four; one zero
    // unit pads it. This holds because the vector starts at the template's first byte.
    void AlignDword() {
        if (bytes_.size() % 2) Word(0);
    }
    // Padding to an even count lets memcpy fill words exactly, e.g. 7 units become 8 and then 4
    // words.
    SystemTemplate Finish() {
        AlignDword();
        SystemTemplate result;
        result.words.resize(bytes_.size() / 2);
        std::memcpy(result.words.data(), bytes_.data(), bytes_.size() * sizeof(std::uint16_t));
        return result;
    }

private:
    std::vector<std::uint16_t> bytes_;
};

std::uint32_t CommonStyle(std::uint32_t style) {
    // Every control is a child, whatever its style asks.
    std::uint32_t s = WS_CHILD;
    if (style & WS_VISIBLE) s |= sys::WS_VISIBLE;
    if (style & WS_DISABLED) s |= sys::WS_DISABLED;
    if (style & WS_TABSTOP) s |= sys::WS_TABSTOP;
    if (style & WS_GROUP) s |= sys::WS_GROUP;
    if (style & WS_BORDER) s |= sys::WS_BORDER;
    if (style & WS_VSCROLL) s |= sys::WS_VSCROLL;
    if (style & WS_HSCROLL) s |= sys::WS_HSCROLL;
    return s;
}

std::uint32_t ButtonAlignment(std::uint32_t style) {
    std::uint32_t s = 0;
    if (style & BS_CENTER) s |= sys::BS_CENTER;
    if (style & BS_VCENTER) s |= sys::BS_VCENTER;
    return s;
}

std::uint32_t StaticStyle(std::uint32_t style) {
    // Anything not centered is left aligned.
    std::uint32_t s = (style & SS_CENTER) ? sys::SS_CENTER : sys::SS_LEFT;
    if (style & SS_CENTERIMAGE) s |= sys::SS_CENTERIMAGE;
    if (style & SS_NOTIFY) s |= sys::SS_NOTIFY;
    return s;
}

std::uint32_t EditStyle(std::uint32_t style) {
    std::uint32_t s = ES_LEFT;
    if (style & ES_AUTOHSCROLL) s |= sys::ES_AUTOHSCROLL;
    if (style & ES_AUTOVSCROLL) s |= sys::ES_AUTOVSCROLL;
    if (style & ES_NUMBER) s |= sys::ES_NUMBER;
    if (style & ES_WANTRETURN) s |= sys::ES_WANTRETURN;
    if (style & ES_READONLY) s |= sys::ES_READONLY;
    if (style & ES_OEMCONVERT) s |= sys::ES_OEMCONVERT;
    return s;
}

// GroupBox and Custom take none of their own kind bits beyond the common ones.
std::uint32_t KindStyle(const ControlTemplate& control) {
    const std::uint32_t style = control.style;
    switch (control.kind) {
        case ControlKind::GroupBox:
            return BS_GROUPBOX;
        case ControlKind::StaticText:
            return StaticStyle(style);
        case ControlKind::StaticIcon: {
            std::uint32_t s = SS_ICON;
            if (style & SS_CENTERIMAGE) s |= sys::SS_CENTERIMAGE;
            if (style & SS_REALSIZEIMAGE) s |= sys::SS_REALSIZEIMAGE;
            if (style & SS_NOTIFY) s |= sys::SS_NOTIFY;
            return s;
        }
        case ControlKind::PushButton:
            return ((style & BS_DEFPUSHBUTTON) ? sys::BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                   ButtonAlignment(style);
        case ControlKind::AutoCheckBox:
            return BS_AUTOCHECKBOX | ButtonAlignment(style);
        case ControlKind::DropDownList:
            return CBS_DROPDOWNLIST |
                   ((style & CBS_NOINTEGRALHEIGHT) ? sys::CBS_NOINTEGRALHEIGHT : 0);
        case ControlKind::Edit:
            return EditStyle(style);
        case ControlKind::MultiLineEdit:
            return ES_MULTILINE | EditStyle(style);
        case ControlKind::Custom:
            return 0;
    }
    // Reached only for a kind value outside the enumerators.
    return 0;
}

void WriteClass(TemplateWriter& out, const ControlTemplate& control) {
    switch (control.kind) {
        case ControlKind::GroupBox:
        case ControlKind::PushButton:
        case ControlKind::AutoCheckBox:
            return out.Atom(kButtonAtom);
        case ControlKind::StaticText:
        case ControlKind::StaticIcon:
            return out.Atom(kStaticAtom);
        case ControlKind::DropDownList:
            return out.Atom(kComboBoxAtom);
        case ControlKind::Edit:
        case ControlKind::MultiLineEdit:
            return out.Atom(kEditAtom);
        case ControlKind::Custom:
            return out.Text(control.className);
    }
}

std::uint32_t DialogStyle(std::uint32_t style) {
    // DS_SETFONT is always on because MakeSystemTemplate always writes a font block. Example:
    // DS_CHILD|DS_CAPTION gives DS_SETFONT|DS_3DLOOK|WS_CHILD|DS_CONTROL|WS_CAPTION, with no modal
    // frame.
    std::uint32_t s = DS_SETFONT | DS_3DLOOK;
    s |= (style & DS_CHILD) ? (WS_CHILD | DS_CONTROL) : WS_POPUP;
    if (!(style & DS_CHILD) && !(style & DS_THICKFRAME)) s |= DS_MODALFRAME;
    if (style & DS_CAPTION) s |= WS_CAPTION;
    if (style & DS_SYSMENU) s |= WS_SYSMENU;
    if (style & DS_THICKFRAME) s |= WS_THICKFRAME;
    if (style & DS_MINIMIZEBOX) s |= WS_MINIMIZEBOX;
    if (style & DS_MAXIMIZEBOX) s |= WS_MAXIMIZEBOX;
    if (style & DS_CENTER) s |= sys::DS_CENTER;
    if (style & DS_VISIBLE) s |= sys::WS_VISIBLE;
    return s;
}

// Fields follow the extended item order: help id, extended style, style, x, y, cx, cy, a 32-bit
// id, class, title, creation data size. The alignment first puts each item on a DWORD boundary.
void WriteControl(TemplateWriter& out, const ControlTemplate& control) {
    out.AlignDword();
    out.Dword(0);  // help id
    out.Dword(0);  // extended style
    out.Dword(SystemControlStyle(control));
    out.Short(control.x);
    out.Short(control.y);
    out.Short(control.cx);
    out.Short(control.cy);
    out.Dword(static_cast<std::uint32_t>(control.id));
    WriteClass(out, control);
    // A static icon gets its picture from the program, not from a resource.
    out.Text(control.kind == ControlKind::StaticIcon ? std::string() : control.caption);
    out.Word(0);  // no creation data
}

}  // namespace

std::uint32_t SystemControlStyle(const ControlTemplate& control) {
    return CommonStyle(control.style) | KindStyle(control);
}

SystemTemplate MakeSystemTemplate(const DialogTemplate& dialog) {
    TemplateWriter out;
    out.Word(1);       // version
    out.Word(0xFFFF);  // the extended template's signature
    out.Dword(0);      // help id
    out.Dword((dialog.style & DS_EX_APPWINDOW) ? WS_EX_APPWINDOW : 0);
    out.Dword(DialogStyle(dialog.style));
    // The item count field is 16 bits wide.
    out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
    // The template always places the dialog at 0,0. Only DS_CENTER moves it when it is made.
    out.Short(0);
    out.Short(0);
    out.Short(dialog.cx);
    out.Short(dialog.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialog.caption);
    out.Word(static_cast<std::uint16_t>(dialog.fontPointSize));
    out.Word(FW_NORMAL);
    // The italic byte is the low byte and the character set the high byte, so italic comes first
    // in memory.
    out.Word(static_cast<std::uint16_t>(GB2312_CHARSET << 8));  // italic 0, then the character set
    out.Text(dialog.fontFace);
    for (const ControlTemplate& control : dialog.controls) WriteControl(out, control);
    return out.Finish();
}

}  // namespace platform::toolkit::win32

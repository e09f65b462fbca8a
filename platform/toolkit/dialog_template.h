// Dialog templates: a dialog's caption, size, font, styles and controls, all
// positions in dialog units (DLU), as a plain value.
//
// A template is data only; Dialog builds the real window from it (see
// dialog.h). Controls are kept in template order, which is also the tab
// order and the order in which the controls are created. One DLU across is
// a quarter of the font's average character width, one DLU down an eighth
// of its height (dialog_units.h converts).
//
// Style flags are our own bit values, named after the classic styles that
// callers know. Window styles (WS_*) apply to every control; the others only
// to the kinds named in their comment. Texts are code page 936.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::toolkit {

enum class ControlKind {
    GroupBox,
    StaticText,
    StaticIcon,
    PushButton,
    AutoCheckBox,
    DropDownList,  // a combo box without an edit field
    Edit,          // single-line edit
    MultiLineEdit,
    Custom,  // a control of the toolkit's own, made by its registered class
};

// Styles of every control.
inline constexpr std::uint32_t WS_VISIBLE = 1u << 0;
inline constexpr std::uint32_t WS_DISABLED = 1u << 1;
inline constexpr std::uint32_t WS_TABSTOP = 1u << 2;
inline constexpr std::uint32_t WS_GROUP = 1u << 3;
inline constexpr std::uint32_t WS_BORDER = 1u << 4;
inline constexpr std::uint32_t WS_VSCROLL = 1u << 5;
inline constexpr std::uint32_t WS_HSCROLL = 1u << 6;

// Static text and static icon.
inline constexpr std::uint32_t SS_LEFT = 0;  // the default
inline constexpr std::uint32_t SS_CENTER = 1u << 8;
inline constexpr std::uint32_t SS_CENTERIMAGE = 1u << 9;  // text: vertically centred
inline constexpr std::uint32_t SS_NOTIFY = 1u << 10;      // a click raises STN_CLICKED
inline constexpr std::uint32_t SS_REALSIZEIMAGE = 1u << 11;

// Push button and check box.
inline constexpr std::uint32_t BS_CENTER = 1u << 8;
inline constexpr std::uint32_t BS_VCENTER = 1u << 9;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 1u << 10;  // Enter clicks it

// Edits.
inline constexpr std::uint32_t ES_AUTOHSCROLL = 1u << 8;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 1u << 9;
inline constexpr std::uint32_t ES_NUMBER = 1u << 10;      // typed characters: digits only
inline constexpr std::uint32_t ES_WANTRETURN = 1u << 11;  // multi-line: Enter makes a line
inline constexpr std::uint32_t ES_READONLY = 1u << 12;
inline constexpr std::uint32_t ES_OEMCONVERT = 1u << 13;  // accepted, no effect

// Drop-down list.
inline constexpr std::uint32_t CBS_NOINTEGRALHEIGHT = 1u << 8;  // accepted, no effect

// Dialog window styles.
inline constexpr std::uint32_t DS_CHILD = 1u << 0;  // a child window inside its parent
inline constexpr std::uint32_t DS_CAPTION = 1u << 1;
inline constexpr std::uint32_t DS_SYSMENU = 1u << 2;
inline constexpr std::uint32_t DS_THICKFRAME = 1u << 3;  // sizing border
inline constexpr std::uint32_t DS_MINIMIZEBOX = 1u << 4;
inline constexpr std::uint32_t DS_MAXIMIZEBOX = 1u << 5;
inline constexpr std::uint32_t DS_CENTER = 1u << 6;  // centred on the screen
inline constexpr std::uint32_t DS_VISIBLE = 1u << 7;
inline constexpr std::uint32_t DS_EX_APPWINDOW = 1u << 8;  // accepted: every top-level is one

struct ControlTemplate {
    ControlKind kind = ControlKind::StaticText;
    int id = -1;
    std::string caption;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    std::uint32_t style = WS_VISIBLE;
    std::string className;  // Custom only: the registered class that makes it
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int cx = 0;  // client size in DLU
    int cy = 0;
    std::string fontFace = "\xCB\xCE\xCC\xE5";  // 宋体 in code page 936
    int fontPointSize = 9;
    std::uint32_t style = DS_CAPTION | DS_SYSMENU | DS_VISIBLE;
    std::vector<ControlTemplate> controls;
};

}  // namespace platform::toolkit

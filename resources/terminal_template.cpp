/*
 * Builds the terminal window's template once and gives out the same object on each call. Ctl fills
 * a ControlTemplate from its arguments. ReceiveDisplay makes a control of kind Custom carrying the
 * toolkit's receive-display class name. MakeTerminalTemplate lists every control in a single
 * initializer. The receive display fills the top 173 units across the whole 361-unit width, and
 * the settings, port, window and send groups sit below it from y 178.
 */
#include "resources/terminal_template.h"

#include "platform/toolkit/receive_display.h"
#include "resources/resource.h"

namespace {

using namespace platform::toolkit;
using K = ControlKind;

// kChild only makes a control visible. kCombo adds a scroll bar and a tab stop for the drop-down
// lists. kButton, used for push buttons and check boxes alike, centres the caption both ways and
// adds a tab stop.
constexpr std::uint32_t kChild = WS_VISIBLE;
constexpr std::uint32_t kCombo = kChild | WS_VSCROLL | WS_TABSTOP;
constexpr std::uint32_t kButton = kChild | BS_CENTER | BS_VCENTER | WS_TABSTOP;

ControlTemplate Ctl(ControlKind kind, int id, const char* caption, int x, int y, int cx, int cy,
                    std::uint32_t style) {
    ControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.caption = caption;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    c.style = style;
    return c;
}

// The receive display: the toolkit's own control for huge, growing text.
ControlTemplate ReceiveDisplay(int id, int x, int y, int cx, int cy, std::uint32_t style) {
    ControlTemplate c = Ctl(K::Custom, id, "", x, y, cx, cy, style);
    c.className = kReceiveDisplayClass;
    return c;
}

DialogTemplate MakeTerminalTemplate() {
    DialogTemplate t;
    t.id = IDD_TERMINAL;
    t.caption = "Telvarindo";
    t.cx = 361;
    t.cy = 273;
    t.fontFace = "宋体";
    t.fontPointSize = 9;
    // The result is a top-level, resizable window with a caption, system menu and minimize and
    // maximize boxes, centred and visible when created.
    t.style = DS_CAPTION | DS_SYSMENU | DS_THICKFRAME | DS_MINIMIZEBOX | DS_MAXIMIZEBOX |
              DS_CENTER | DS_VISIBLE | DS_EX_APPWINDOW;
    // For a drop-down list, cy is the height with its list open, so the baud list drops to 83
    // units and the port list to 73. CBS_NOINTEGRALHEIGHT keeps those heights from being rounded
    // to whole items. Only the three labels with SS_NOTIFY report clicks. The 13-unit port-state
    // icon sits at x 159, where the port list ends, in the gap before the open button at 172.
    t.controls = {
        Ctl(K::GroupBox, IDC_SETTINGS_GROUP, "设置", 3, 178, 80, 79, kChild),
        ReceiveDisplay(IDC_RECEIVE, 0, 0, 361, 173, kChild | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
        Ctl(K::DropDownList, IDC_BAUD, "", 37, 190, 42, 83,
         kCombo | CBS_NOINTEGRALHEIGHT | WS_GROUP),
        Ctl(K::DropDownList, IDC_DATABITS, "", 37, 206, 42, 56, kCombo),
        Ctl(K::DropDownList, IDC_STOPBITS, "", 37, 221, 42, 56, kCombo),
        Ctl(K::DropDownList, IDC_PARITY, "", 37, 237, 42, 56, kCombo),
        Ctl(K::StaticText, IDC_BAUD_LABEL, "波特率", 8, 192, 25, 8, kChild | SS_LEFT | WS_GROUP),
        Ctl(K::StaticText, IDC_DATABITS_LABEL, "数据位", 8, 208, 25, 8,
         kChild | SS_LEFT | WS_GROUP | SS_NOTIFY),
        Ctl(K::StaticText, IDC_STOPBITS_LABEL, "停止位", 8, 223, 25, 8,
         kChild | SS_LEFT | WS_GROUP | SS_NOTIFY),
        Ctl(K::StaticText, IDC_PARITY_LABEL, "校验位", 8, 239, 25, 8,
         kChild | SS_LEFT | WS_GROUP | SS_NOTIFY),
        Ctl(K::GroupBox, IDC_PORT_GROUP, "打开", 85, 178, 127, 28, kChild),
        Ctl(K::DropDownList, IDC_PORT, "", 117, 188, 42, 73,
         kCombo | CBS_NOINTEGRALHEIGHT | WS_GROUP),
        Ctl(K::StaticText, IDC_PORT_LABEL, "串口号", 90, 191, 25, 8, kChild | SS_LEFT | WS_GROUP),
        Ctl(K::PushButton, IDC_OPEN, "", 172, 186, 37, 17, kButton),
        Ctl(K::GroupBox, IDC_SEND_GROUP, "发送", 85, 209, 272, 48, kChild),
        Ctl(K::AutoCheckBox, IDC_HEX_SEND, "HEX发送", 90, 217, 40, 12, kButton),
        Ctl(K::MultiLineEdit, IDC_SEND_TEXT, "", 90, 231, 263, 23,
         kChild | ES_OEMCONVERT | WS_VSCROLL | WS_BORDER | WS_TABSTOP),
        Ctl(K::PushButton, IDC_SEND, "发送", 131, 215, 34, 15, kButton),
        Ctl(K::GroupBox, IDC_WINDOW_GROUP, "窗口", 214, 178, 143, 28, kChild),
        Ctl(K::PushButton, IDC_CLEAR_RECEIVE, "清空", 218, 187, 31, 15, kButton),
        Ctl(K::AutoCheckBox, IDC_HEX_SHOW, "HEX显示", 286, 189, 39, 10, kButton),
        Ctl(K::PushButton, IDC_SAVE_WINDOW, "保存", 252, 187, 31, 15, kButton),
        Ctl(K::AutoCheckBox, IDC_AUTO_SEND, "自动发送", 198, 217, 41, 11, kButton),
        Ctl(K::StaticText, IDC_INTERVAL_LABEL, ",间隔", 240, 219, 21, 8,
         kChild | SS_CENTER | SS_CENTERIMAGE | WS_GROUP),
        Ctl(K::Edit, IDC_AUTO_INTERVAL, "", 263, 217, 28, 12,
         kChild | ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
        Ctl(K::StaticText, IDC_COUNT_LABEL, "ms 次数", 294, 219, 28, 8,
         kChild | SS_LEFT | SS_CENTERIMAGE | WS_GROUP),
        Ctl(K::Edit, IDC_AUTO_COUNT, "", 324, 217, 28, 12,
         kChild | ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
        Ctl(K::StaticIcon, IDC_PORT_STATE, "", 159, 188, 13, 13,
         kChild | SS_CENTERIMAGE | SS_REALSIZEIMAGE),
        Ctl(K::AutoCheckBox, IDC_EXTEND, "扩展", 326, 189, 28, 10, kButton),
        Ctl(K::PushButton, IDC_CLEAR_SEND, "清空", 169, 215, 24, 15, kButton),
    };
    return t;
}

}  // namespace

const DialogTemplate& TerminalTemplate() {
    // Built on the first call; later calls return the same object, and the language runs that
    // first build only once even when threads race.
    static const DialogTemplate t = MakeTerminalTemplate();
    return t;
}
